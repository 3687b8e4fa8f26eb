#include "report/TimeText.h"

#include <cstdio>
#include <ctime>

namespace qx::host {

std::string isoLocalTime(std::chrono::system_clock::time_point when)
{
    const auto sinceEpoch = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    std::time_t whole = static_cast<std::time_t>(seconds.count());
    if (millis < 0) { // before 1970: the millisecond part counts forward from the second before
        millis += 1000;
        --whole;
    }
    std::tm local{};
#ifdef _WIN32
    // Windows' C runtime has localtime_s, and its %z gives the zone's name:
    // the offset is the local time read as UTC, less the time itself.
    localtime_s(&local, &whole);
    std::tm asUtc = local;
    const long offsetMinutes = static_cast<long>(_mkgmtime(&asUtc) - whole) / 60;
#else
    localtime_r(&whole, &local);
    const long offsetMinutes = local.tm_gmtoff / 60;
#endif
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(millis),
                  offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

} // namespace qx::host
