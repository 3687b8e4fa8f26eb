// The times of the --log file (ISO 8601 local time to the millisecond with
// the zone's offset, "2026-12-23T21:50:01.007+01:00") as chart times.
#ifndef QX_CHART_WALL_TIME_H
#define QX_CHART_WALL_TIME_H

#include "tools/chart/Trend.h"

#include <string>

namespace qx::chart {

struct LogTime {
    WallMs wall = 0;       // the local time as written, counted as UTC
    int offsetMinutes = 0; // the zone's offset from UTC

    // The time in the zone of `offsetMinutes`: a chart's times all take
    // one offset, its first row's, so that a change to summer time or back
    // does not move them out of order.
    WallMs in(int zoneMinutes) const { return wall + (zoneMinutes - offsetMinutes) * 60000LL; }
};

// Exactly the log's layout; false for any other text.
bool parseLogTime(const char* text, std::size_t length, LogTime* out);
// "2026-12-23 21:50:01".
std::string wallText(WallMs wall);
// "UTC+01:00".
std::string offsetText(int offsetMinutes);

} // namespace qx::chart

#endif
