// The reader of the console's --log files: trends per station, area and
// address, formats from hints or from the values' text, freshness marks,
// rows that don't parse counted, and a file that is no log refused. A
// synthetic log of a day then goes through the thinning.
#include "tools/chart/LogReader.h"
#include "tools/chart/Thinning.h"
#include "tools/chart/WallTime.h"

#include "TempPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using namespace qx::chart;

// Ends in its own newline so that rows can be appended straight after it. The tests that need
// Windows line ends or the longer layout spell out a header of their own.
constexpr const char* kHeader = "time,station,area,address,value,status\n";

// A log file in the test's temporary folder, removed with the fixture.
class LogFile : public ::testing::Test {
protected:
    // write() drops the earlier file itself, so at most the last one is left to remove here. A
    // test that wrote nothing has an empty path; that removal fails and its result is ignored.
    void TearDown() override { std::remove(path_.c_str()); }

    // Puts the text in a new file and returns its path, first removing the one written before, so
    // a test that loops over cases leaves a single file behind. Binary mode keeps "\r\n" and "\n"
    // as given, which the line end test depends on.
    std::string write(const std::string& text)
    {
        std::remove(path_.c_str());
        path_ = qxtest::tempPath("qx-chart-log-" + std::to_string(counter_++), ".csv");
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before the reader opens it.
        std::ofstream(path_, std::ios::binary) << text;
        return path_;
    }

    // Expects the log to be accepted; a test of a refused file calls readLog itself. EXPECT is
    // used because gtest's ASSERT macros need a function returning void. After a failure the
    // caller still gets a chart, perhaps without trends, so tests assert the count before they
    // index.
    Chart read(const std::string& text, const std::vector<TrendKey>& hints = {})
    {
        Chart chart;
        std::string error;
        EXPECT_TRUE(readLog(write(text), hints, &chart, &error)) << error;
        return chart;
    }

    // Searches the header's name and value pairs in order. A missing name gives "", the same as an
    // empty value, and the tests that expect no "rows left out" compare with that.
    static std::string figure(const Chart& chart, const std::string& name)
    {
        for (const auto& entry : chart.header.figures)
            if (entry.first == name)
                return entry.second;
        return "";
    }

    std::string path_;
    // Static because gtest builds a new fixture object for each test: the number goes on rising
    // through a process, so no two files written in it share a name.
    static int counter_;
};
int LogFile::counter_ = 0;

// One log line at 21:50 and the given second, which must be 0 to 59 to stay two digits. The time
// and its comma take 30 characters, leaving 96 for `rest` beside the newline and the terminator;
// longer text would be cut and lose its newline, running into the next row.
std::string row(int second, const char* rest)
{
    char text[128];
    std::snprintf(text, sizeof text, "2026-12-23T21:50:%02d.000+01:00,%s\n", second, rest);
    return text;
}

// With no hints given, the format must come from the row itself. A minus sign turns u16 into s16,
// 65535 still fits one word while 305419896 makes the format u32, and 0x or binary digits select
// hex or bin. The decimal point makes f32, whose elements are two words apart: V10, then V12. Area
// M gives bit.
TEST_F(LogFile, FormatsAreTakenFromTheValuesText)
{
    const struct {
        const char* name;
        const char* rest; // station,area,address,value,status
        const char* format;
        std::vector<std::string> elements;
        std::vector<double> values;
    } cases[] = {
        {"u16", "1,V,0,7 65535,ok", "u16", {"V0", "V1"}, {7, 65535}},
        {"s16", "1,V,0,-1 5,ok", "s16", {"V0", "V1"}, {-1, 5}},
        {"hex", "1,V,0,0x00AB 0xBEEF,ok", "hex", {"V0", "V1"}, {0xAB, 0xBEEF}},
        {"bin", "1,V,0,10000000_00000001,ok", "bin", {"V0"}, {0x8001}},
        {"f32 over two words", "1,V,10,1.5 -0.100000001,ok", "f32", {"V10", "V12"}, {1.5, -0.100000001}},
        {"f32 that is no number", "1,V,10,nan 2,ok", "f32", {"V10", "V12"}, {NAN, 2}},
        {"u32 past 16 bits", "1,V,0,305419896,ok", "u32", {"V0"}, {305419896}},
        {"s32 past 16 bits", "1,V,0,-2147483648,ok", "s32", {"V0"}, {-2147483648.0}},
        {"bits", "2,M,100,0 1 1,ok", "bit", {"M100", "M101", "M102"}, {0, 1, 1}},
    };
    for (const auto& c : cases) {
        const Chart chart = read(std::string(kHeader) + row(1, c.rest));
        // Stops the test rather than going on to the next case, because trends[0] below would be
        // out of range.
        ASSERT_EQ(chart.trends.size(), 1u) << "case: " << c.name;
        const Trend& trend = chart.trends[0];
        EXPECT_EQ(trend.key().format, c.format) << "case: " << c.name;
        EXPECT_EQ(trend.key().elements, c.elements) << "case: " << c.name;
        ASSERT_EQ(trend.rows(), 1u) << "case: " << c.name;
        for (std::size_t e = 0; e < c.values.size(); ++e) {
            // NaN compares unequal even to itself, so an expected NaN needs a check of its own.
            if (std::isnan(c.values[e]))
                EXPECT_TRUE(std::isnan(trend.value(0, e))) << "case: " << c.name << " element " << e;
            else
                EXPECT_DOUBLE_EQ(trend.value(0, e), c.values[e]) << "case: " << c.name << " element " << e;
        }
    }
}

// "7 8" alone reads as two u16 words. The hint names station 1, V, address 0, so there the same
// text becomes two u32 values of two words each, at V0 and V2. The row at V4 matches no hint and
// falls back to the text.
TEST_F(LogFile, AHintGivesTheFormatTheTextCannotTell)
{
    TrendKey hint;
    hint.area = "V";
    hint.address = 0;
    hint.station = 1;
    hint.format = "u32";
    hint.wordsPerValue = 2;
    hint.elements = {"V0", "V2"};
    const Chart chart = read(std::string(kHeader) + row(1, "1,V,0,7 8,ok") + row(1, "1,V,4,7 8,ok"), {hint});
    ASSERT_EQ(chart.trends.size(), 2u);
    EXPECT_EQ(chart.trends[0].key().format, "u32");
    EXPECT_EQ(chart.trends[0].key().elements, (std::vector<std::string>{"V0", "V2"}));
    EXPECT_EQ(chart.trends[1].key().format, "u16") << "no hint for V4";
    EXPECT_EQ(chart.trends[1].key().elements, (std::vector<std::string>{"V4", "V5"}));
}

// Stations, areas and addresses each make a trend of their own, in the
// order of their first row; a run restarted on the log adds its header.
TEST_F(LogFile, TrendsPerStationAreaAndAddressInTheOrderTheyFirstAppear)
{
    // Five rows at seconds 1, 1, 1, 2 and 5: three distinct times, hence 3 cycles, and a span of 5
    // - 1 = 4 s, or 4000 ms. The second header stands between rows and must not count as one, nor
    // start the trends again: the row after it joins station 2's trend as its second.
    const Chart chart = read(std::string(kHeader) + row(1, "1,V,0,1,ok") + row(1, "2,V,0,2,ok")
                             + row(1, "1,M,0,1,ok") + row(2, "1,V,0,3,ok") + kHeader + row(5, "2,V,0,4,ok"));
    ASSERT_EQ(chart.trends.size(), 3u);
    EXPECT_EQ(chart.trends[0].key().station, 1);
    EXPECT_EQ(chart.trends[1].key().station, 2);
    EXPECT_EQ(chart.trends[2].key().area, "M");
    EXPECT_EQ(chart.trends[0].rows(), 2u);
    EXPECT_EQ(chart.trends[1].rows(), 2u);
    EXPECT_DOUBLE_EQ(chart.trends[1].value(1, 0), 4);
    EXPECT_EQ(chart.header.stations, "1, 2");
    EXPECT_EQ(chart.header.end - chart.header.start, 4000);
    EXPECT_EQ(figure(chart, "cycles"), "3");
    EXPECT_EQ(figure(chart, "rows"), "5");
    EXPECT_EQ(figure(chart, "time zone"), "UTC+01:00");
}

// Ten rows, one a second: 0 and 1 never read, 2 to 4 fresh, 5 to 7 stale, 8 and 9 fresh. A mark
// ends at the next fresh row, not at its own last one, so the stale stretch runs from 5000 to 8000
// ms.
TEST_F(LogFile, StaleAndNeverReadRowsMarkTheirStretches)
{
    std::string text = kHeader;
    // These rows have an empty value field, so the trend starts without knowing how many elements
    // it has; "3 4" at second 2 settles it at two.
    text += row(0, "1,V,0,,never read") + row(1, "1,V,0,,never read");
    for (int s = 2; s < 10; ++s)
        text += row(s, s >= 5 && s < 8 ? "1,V,0,3 4,stale" : "1,V,0,3 4,ok");
    const Chart chart = read(text);
    ASSERT_EQ(chart.trends.size(), 1u);
    const Trend& trend = chart.trends[0];
    EXPECT_EQ(trend.elements(), 2u) << "the count comes with the first values";
    ASSERT_EQ(trend.marks().size(), 2u);
    const WallMs t0 = chart.header.start;
    EXPECT_EQ(trend.marks()[0].status, Freshness::NeverRead);
    EXPECT_EQ(trend.marks()[0].start - t0, 0);
    EXPECT_EQ(trend.marks()[0].end - t0, 2000) << "ends at the first reading";
    EXPECT_EQ(trend.marks()[1].status, Freshness::Stale);
    EXPECT_EQ(trend.marks()[1].start - t0, 5000);
    EXPECT_EQ(trend.marks()[1].end - t0, 8000);
    // Stale rows carry the text "3 4" in the log, yet the trend must hold no reading for them.
    // Rows 0 and 1 came before the second element was known and must still answer NaN for it.
    for (std::size_t r = 0; r < trend.rows(); ++r)
        EXPECT_EQ(std::isnan(trend.value(r, 1)), r < 2 || (r >= 5 && r < 8)) << "row " << r;
}

// The clocks go back an hour at the end of summer time: the times shown
// keep the first row's offset and so their order; a clock set back is
// taken as standing still.
TEST_F(LogFile, TimesStayInOrderWhenTheClockChanges)
{
    // In UTC the rows are 00:59:59, 01:00:00, 01:00:01 and 00:00:00. The first three are a second
    // apart although the local clock jumps from 02:59:59 to 02:00:00. The last is truly an hour
    // back, so it is held at the third row's time. In the first row's +02:00 the second row shows
    // as 03:00:00.
    const Chart chart = read(std::string(kHeader) + "2026-10-25T02:59:59.000+02:00,1,V,0,1,ok\n"
                             + "2026-10-25T02:00:00.000+01:00,1,V,0,2,ok\n"
                             + "2026-10-25T02:00:01.000+01:00,1,V,0,3,ok\n"
                             + "2026-10-25T01:00:00.000+01:00,1,V,0,4,ok\n");
    ASSERT_EQ(chart.trends.size(), 1u);
    const Trend& trend = chart.trends[0];
    ASSERT_EQ(trend.rows(), 4u);
    EXPECT_EQ(trend.time(1) - trend.time(0), 1000);
    EXPECT_EQ(trend.time(2) - trend.time(1), 1000);
    EXPECT_EQ(trend.time(3), trend.time(2)) << "set back: held at the last time";
    EXPECT_EQ(wallText(trend.time(1)), "2026-10-25 03:00:00") << "shown in the first row's zone";
    EXPECT_EQ(figure(chart, "time zone"), "UTC+02:00");
}

TEST_F(LogFile, RowsThatDoNotParseAreLeftOutAndCounted)
{
    // Each line breaks a single rule, so a failure points to that rule. The open quote also shows
    // that a bad row ends with its line: if the quote ran on, it would swallow the good row that
    // follows.
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"too few fields", "2026-12-23T21:50:01.000+01:00,1,V,0,7\n"},
        {"not the log's time", "2026-12-23 21:50:01,1,V,0,7,ok\n"},
        {"unknown area", row(1, "1,Q,0,7,ok")},
        {"address past the area", row(1, "1,SV,154,7,ok")},
        {"unknown status", row(1, "1,V,0,7,fine")},
        {"open quote", row(1, "1,V,0,\"7,ok")},
    };
    for (const auto& c : cases) {
        const Chart chart = read(std::string(kHeader) + row(0, "1,V,0,1,ok") + c.line + row(2, "1,V,0,2,ok"));
        ASSERT_EQ(chart.trends.size(), 1u) << "case: " << c.name;
        EXPECT_EQ(chart.trends[0].rows(), 2u) << "case: " << c.name;
        // rfind with position 0 can match only at the start, so this checks a prefix: the count
        // and the line number are fixed, the reason after them is left open.
        EXPECT_EQ(figure(chart, "rows left out").rfind("1 (first at line 3: ", 0), 0u)
            << "case: " << c.name << ": " << figure(chart, "rows left out");
    }
}

TEST_F(LogFile, QuotedFieldsWindowsLineEndsAndALastLineWithoutNewline)
{
    // The three things that could spoil a field at once: a carriage return left on the status,
    // quotes kept in the text, and a last row dropped for want of a newline. The empty figure at
    // the end shows that no row was refused.
    const Chart chart = read("time,station,area,address,value,status\r\n"
                             "2026-12-23T21:50:01.000+01:00,1,\"V\",0,\"5 6\",ok\r\n"
                             "2026-12-23T21:50:02.000+01:00,1,V,0,7 8,\"ok\"");
    ASSERT_EQ(chart.trends.size(), 1u);
    ASSERT_EQ(chart.trends[0].rows(), 2u);
    EXPECT_DOUBLE_EQ(chart.trends[0].value(0, 1), 6);
    EXPECT_DOUBLE_EQ(chart.trends[0].value(1, 1), 8);
    EXPECT_EQ(figure(chart, "rows left out"), "");
}

TEST_F(LogFile, TheLongLayoutWithAgeCauseAndSourceAndItsWriteRows)
{
    // The "write done" row lies between two readings. It must add no row to the trend, and it must
    // not be counted as a row that failed to parse either. The age and cause fields may be empty.
    const Chart chart = read("time,station,area,address,value,status,age_ms,cause,source\n"
                             "2026-12-23T21:50:01.000+01:00,1,V,0,5,ok,0,,/dev/ttyUSB0\n"
                             "2026-12-23T21:50:01.500+01:00,1,V,0,9,write done,,,/dev/ttyUSB0\n"
                             "2026-12-23T21:50:02.000+01:00,1,V,0,7,stale,1000,bad CRC,/dev/ttyUSB0\n");
    ASSERT_EQ(chart.trends.size(), 1u);
    EXPECT_EQ(chart.trends[0].rows(), 2u) << "the write's row is no reading";
    EXPECT_DOUBLE_EQ(chart.trends[0].value(0, 0), 5);
    EXPECT_EQ(figure(chart, "rows left out"), "");
}

TEST_F(LogFile, AFileThatIsNoLogIsRefusedSayingWhatToGive)
{
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"another CSV", "a,b,c\n1,2,3\n", "line 1 is not the log's header"},
    };
    // Chart and error are new for each case, so a message from one case cannot satisfy the checks
    // of the next.
    for (const auto& c : cases) {
        Chart chart;
        std::string error;
        EXPECT_FALSE(readLog(write(c.text), {}, &chart, &error)) << "case: " << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << "case: " << c.name << ": " << error;
        EXPECT_NE(error.find("give a file that qx-host --log wrote"), std::string::npos) << "case: " << c.name;
    }
    Chart chart;
    std::string error;
    // The folder does not exist, so the file cannot be opened at all; that must give a message of
    // its own, unlike a file that opens but holds no log.
    EXPECT_FALSE(readLog(::testing::TempDir() + "no-such-folder/poll.csv", {}, &chart, &error));
    EXPECT_NE(error.find("cannot read the log"), std::string::npos) << error;
}

// A day of a variable at one cycle a second, with a glitch and a stale
// hour, read and thinned as the page does: every interval's extremes, the
// glitch among them, and the stale hour's mark survive.
TEST_F(LogFile, ADayOfLogThinnedKeepsEachIntervalsExtremesAndTheStaleHour)
{
    std::string text = kHeader;
    // A line takes 44 to 47 characters, so 48 for each of the 86400 seconds holds the whole day
    // without the string growing on the way.
    text.reserve(86400 * 48);
    // The stale hour is 02:00 up to but not including 03:00. The glitch must lie outside it, since
    // a stale row holds no reading that could survive.
    const int glitchAt = 50001, staleFrom = 7200, staleTo = 10800;
    char line[96];
    for (int s = 0; s < 86400; ++s) {
        // Ordinary values stay within 100 to 149, so 9999 can only be the glitch.
        const int value = s == glitchAt ? 9999 : 100 + (s * 7) % 50;
        const bool stale = s >= staleFrom && s < staleTo;
        std::snprintf(line, sizeof line, "2026-12-23T%02d:%02d:%02d.000+00:00,1,AI,0,%d,%s\n", s / 3600, s / 60 % 60,
                      s % 60, value, stale ? "stale" : "ok");
        text += line;
    }
    const Chart chart = read(text);
    ASSERT_EQ(chart.trends.size(), 1u);
    const Trend& trend = chart.trends[0];
    ASSERT_EQ(trend.rows(), 86400u);
    // A thousand intervals over the day are about 86 rows each. Keeping a least, a greatest and a
    // gap row for each would allow 3002 rows; most intervals here have no gap, so the tighter
    // limit of 2600 holds.
    const std::vector<std::size_t> kept = thinnedRows(trend, chart.header.start, chart.header.end, 1000);
    EXPECT_LT(kept.size(), 2600u);
    bool glitch = false;
    for (std::size_t r : kept)
        glitch = glitch || trend.value(r, 0) == 9999;
    EXPECT_TRUE(glitch) << "a one-sample glitch survives";
    // 86400 is in milliseconds here: a day of 86400000 ms divided by the 1000 intervals, so the
    // joining gap is one interval's width.
    const std::vector<Mark> marks = joinedMarks(trend.marks(), 86400);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].start - chart.header.start, staleFrom * 1000LL);
    EXPECT_EQ(marks[0].end - chart.header.start, staleTo * 1000LL);
}

} // namespace
