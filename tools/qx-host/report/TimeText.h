// Wall-clock times as logs and reports write them.
#ifndef QX_HOST_TIME_TEXT_H
#define QX_HOST_TIME_TEXT_H

#include <chrono>
#include <string>

namespace qx::host {

// ISO 8601 local time with milliseconds and the offset from UTC:
// "2026-12-23T21:50:01.123+01:00".
std::string isoLocalTime(std::chrono::system_clock::time_point when);

} // namespace qx::host

#endif
