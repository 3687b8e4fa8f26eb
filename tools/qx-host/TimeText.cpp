/*
 * Turns a system clock reading into local ISO 8601 text with milliseconds and the zone's offset.
 */
#include "TimeText.h"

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
        // -1500 ms arrives as -1 s and -500 ms and leaves as -2 s and 500 ms.
        millis += 1000;
        --whole;
    }
    std::tm local{};
    localtime_r(&whole, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    char offset[8];
    std::strftime(offset, sizeof offset, "%z", &local); // +hhmm
    char text[64];
    // strftime gives the offset without a colon, so +0530 is cut into +05 and 30.
    std::snprintf(text, sizeof text, "%s.%03d%.3s:%.2s", date, static_cast<int>(millis), offset, offset + 3);
    return text;
}

} // namespace qx::host
