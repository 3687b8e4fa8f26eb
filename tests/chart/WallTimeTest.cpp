// The log's times as chart times: the local wall clock counted as UTC,
// the zone's offset beside it; anything but the log's layout refused.
#include "tools/chart/WallTime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qx::chart;

// Feeds parseLogTime texts in and around the log's layout and checks what comes out in a LogTime:
// wall, a count of milliseconds, and offsetMinutes. The table renders wall back through wallText,
// so the local clock must survive unshifted by the offset. The second test checks distances
// between times and the offset's text form.
TEST(ChartWallTime, TheLogsLayoutIsReadAndOthersRefused)
{
    const struct {
        const char* text;
        bool ok;
        const char* wall; // wallText of the result
        long long millis;
        int offset;
    } cases[] = {
        {"2026-12-23T21:50:01.007+01:00", true, "2026-12-23 21:50:01", 7, 60},
        {"1970-01-01T00:00:00.000+00:00", true, "1970-01-01 00:00:00", 0, 0},
        {"2024-02-29T23:59:59.999-05:30", true, "2024-02-29 23:59:59", 999, -330},
        {"1969-12-31T23:59:59.500+00:00", true, "1969-12-31 23:59:59", 500, 0},
        {"2026-12-23T21:50:01+01:00", false, "", 0, 0},
        {"2026-12-23 21:50:01.007+01:00", false, "", 0, 0},
        {"2026-13-23T21:50:01.007+01:00", false, "", 0, 0},
        {"2026-12-23T24:50:01.007+01:00", false, "", 0, 0},
        {"2026-12-23T21:50:01.007Z", false, "", 0, 0},
        {"2026-12-23T21:5x:01.007+01:00", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        LogTime time;
        ASSERT_EQ(parseLogTime(c.text, std::strlen(c.text), &time), c.ok) << "case: " << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(wallText(time.wall), c.wall) << "case: " << c.text;
        // A wall time before 1970 is negative and % keeps the sign: 1969-12-31 23:59:59.500 is
        // -500, so -500 % 1000 + 1000 gives 500.
        EXPECT_EQ(((time.wall % 1000) + 1000) % 1000, c.millis) << "case: " << c.text;
        EXPECT_EQ(time.offsetMinutes, c.offset) << "case: " << c.text;
    }
}

TEST(ChartWallTime, ConsecutiveTimesAreTheirDistanceApart)
{
    LogTime a, b;
    // The length is passed by hand: 23 characters up to the milliseconds and 6 for the offset make
    // 29.
    ASSERT_TRUE(parseLogTime("2026-12-31T23:59:59.900+01:00", 29, &a));
    ASSERT_TRUE(parseLogTime("2027-01-01T00:00:00.100+01:00", 29, &b));
    EXPECT_EQ(b.wall - a.wall, 200);
    EXPECT_EQ(offsetText(-330), "UTC-05:30");
}

} // namespace
