// The host's diagnosis of a run: response times, recent rates, the latest
// errors, the exit status, and the CSV log with its times.
#include "HostTestSupport.h"
#include "report/CsvLog.h"
#include "ledger/ExitStatus.h"
#include "ledger/LinkFigures.h"
#include "report/TimeText.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace qx::host;
using std::chrono::milliseconds;

// Feeds the host's diagnosis code with made-up times and facts, so the expected figures and texts
// are exact and no test has to wait. Link figures are checked through times counted from a fixed
// start, run verdicts through a table of facts, and the log by reading its file back. Tests that
// print local time hold a TimeZone object, because the zone is state of the whole process and must
// be put back afterwards.
TEST(HostLinkFigures, ResponseTimesRatesAndRecentErrors)
{
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    LinkFigures figures(t0);
    figures.response(1, milliseconds(4));
    figures.response(1, milliseconds(2));
    figures.response(1, milliseconds(9));
    figures.response(2, milliseconds(30));
    // The times 4, 2 and 9 come in no order, so min and max cannot just be the first and last; the
    // average is 15 / 3 = 5 ms.
    const ResponseTimes& one = figures.responseTimes().at(1);
    EXPECT_EQ(one.min, milliseconds(2));
    EXPECT_EQ(one.max, milliseconds(9));
    EXPECT_EQ(one.average(), milliseconds(5));
    EXPECT_EQ(figures.responseTimes().at(2).count, 1);

    // Ten good exchanges in the first second, then five failed ones 20 s later.
    for (int i = 0; i < 10; ++i)
        figures.exchange(t0 + milliseconds(100 * i), true);
    RecentRates recent = figures.recent(t0 + milliseconds(2000));
    EXPECT_EQ(recent.exchanges, 10);
    EXPECT_DOUBLE_EQ(recent.seconds, 2.0) << "the run is younger than the window";
    for (int i = 0; i < 5; ++i)
        figures.exchange(t0 + std::chrono::seconds(20) + milliseconds(i), false);
    // The good exchanges ended 0.9 s after the start and are too old by 21 s. The five failed ones
    // at a rate of 0.5 per second mean a window of 10 s.
    recent = figures.recent(t0 + std::chrono::seconds(21));
    EXPECT_EQ(recent.exchanges, 5) << "the good ones left the window";
    EXPECT_EQ(recent.failed, 5);
    EXPECT_DOUBLE_EQ(recent.perSecond(), 0.5);

    // Causes 0 to 11 go in and 2 to 11 stay, which is ten errors, oldest first.
    for (int i = 0; i < 12; ++i)
        figures.error(ErrorEvent{{}, i, "request", "cause " + std::to_string(i), false, "V0", ""});
    ASSERT_EQ(figures.recentErrors().size(), LinkFigures::kRecentErrors);
    EXPECT_EQ(figures.recentErrors().front().cause, "cause 2") << "the oldest two are dropped";
    EXPECT_EQ(figures.recentErrors().back().cause, "cause 11");
}

// What a run ended with, and the verdict on it.
struct RunEnd {
    const char* name;
    RunFacts facts;
    int exitCode;
    const char* why;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of RunEnd.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const RunEnd& end, std::ostream* out) { *out << end.name; }

class HostExitStatus : public ::testing::TestWithParam<RunEnd> {};

TEST_P(HostExitStatus, EveryFailureGivesOneAndSaysWhat)
{
    // The verdict depends on the facts passed in alone, so each row stands by itself.
    const RunVerdict verdict = judgeRun(GetParam().facts);
    EXPECT_EQ(verdict.exitCode, GetParam().exitCode);
    EXPECT_EQ(verdict.why, GetParam().why);
}

// The facts are filled in by position, so a field added to RunFacts anywhere but at its end shifts
// the values in these rows. The limit is crossed only from above: 6 of 10 is 60 % and fails
// against 50, while 5 of 10 passes. A limit of 0 lets no failure through, -1 turns the check off,
// and zero exchanges pass even with a limit of 0. Of four stale names three are written out,
// followed by dots.
const RunEnd kRunEnds[] = {
        {"all well", {}, 0, ""},
        {"line failed", {true, 0, 0, 0, 0}, 1, "the serial line failed"},
        {"stale", {false, 2, 0, 0, 0}, 1, "2 variables stale"},
        {"never read", {false, 0, 1, 0, 0}, 1, "1 variable never read"},
        {"write", {false, 0, 0, 1, 0}, 1, "1 write not done"},
        {"one-shot", {false, 0, 0, 0, 3}, 1, "3 one-shot reads not done"},
        {"several", {false, 1, 1, 2, 0}, 1, "1 variable stale, 1 variable never read, 2 writes not done"},
        // In the words of the statuses of the writes and one-shot reads.
        {"given up and refused", {false, 0, 0, 1, 0, 2, 1, 1}, 1,
         "2 writes given up, 1 write refused, 1 write not done, 1 one-shot read given up"},
        {"log failed", {false, 0, 0, 0, 0, 0, 0, 0, true}, 1, "the log could not be written"},
        // --max-failed: the run's share of failed exchanges, whatever the last cycle did.
        {"failed share above the limit", {false, 0, 0, 0, 0, 0, 0, 0, false, 10, 6, 50, {}, {}}, 1,
         "60.0 % of the exchanges failed (more than --max-failed 50)"},
        {"failed share at the limit", {false, 0, 0, 0, 0, 0, 0, 0, false, 10, 5, 50, {}, {}}, 0, ""},
        {"any failure with a limit of 0", {false, 0, 0, 0, 0, 0, 0, 0, false, 1000, 1, 0, {}, {}}, 1,
         "0.1 % of the exchanges failed (more than --max-failed 0)"},
        {"failures without a limit", {false, 0, 0, 0, 0, 0, 0, 0, false, 10, 10, -1, {}, {}}, 0, ""},
        {"stale and never read, by name", {false, 4, 1, 0, 0, 0, 0, 0, false, 0, 0, -1, {"V100", "M3", "V7", "SV0"}, {"Y1"}},
         1, "4 variables stale (V100, M3, V7, ...), 1 variable never read (Y1)"},
        {"no exchanges", {false, 0, 0, 0, 0, 0, 0, 0, false, 0, 0, 0, {}, {}}, 0, ""},
};

// GoogleTest wants generated names that are unique and made of letters, digits and underscores, so
// the free text of a row goes through caseName, and no two rows may end up with the same name.
INSTANTIATE_TEST_SUITE_P(Cases, HostExitStatus, ::testing::ValuesIn(kRunEnds),
                         [](const ::testing::TestParamInfo<RunEnd>& row) { return qxtest::caseName(row.param.name); });

// Runs with TZ set to `zone`, then puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // Kept apart from the text because an unset TZ and an empty one are different states to go
        // back to.
        had_ = old != nullptr;
        // Copied before the variable is changed, since the pointer from getenv may not outlive
        // that.
        old_ = had_ ? old : "";
        qputenv("TZ", zone);
        // The C library takes up a changed TZ only when tzset runs, so it follows each change,
        // here and in the destructor.
        tzset();
    }
    ~TimeZone()
    {
        if (had_)
            qputenv("TZ", old_.c_str());
        else
            unsetZone();
        tzset();
    }

private:
    // Qt 4 has no qunsetenv.
    static void unsetZone()
    {
#ifdef _WIN32
        // On Windows an empty value removes the variable.
        _putenv("TZ=");
#else
        unsetenv("TZ");
#endif
    }

    bool had_ = false;
    std::string old_;
};

TEST(HostCsvLog, LocalTimesWithMillisecondsAndOffset)
{
    // 2026-12-23 21:50:01.007 UTC.
    const auto when = std::chrono::system_clock::time_point{} + std::chrono::seconds(1798062601) + milliseconds(7);
    // In a TZ string the sign counts hours west of UTC, the reverse of the printed offset: CET-1
    // prints +01:00 and EST5 prints -05:00. For IST-5:30 the time 21:50 plus 5:30 passes midnight,
    // so the date moves on as well.
    const struct {
        const char* zone;
        const char* text;
    } cases[] = {
        {"UTC0", "2026-12-23T21:50:01.007+00:00"},
        {"CET-1", "2026-12-23T22:50:01.007+01:00"},
        {"IST-5:30", "2026-12-24T03:20:01.007+05:30"},
        {"EST5", "2026-12-23T16:50:01.007-05:00"},
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so the old zone is back before the next case sets its
        // own.
        const TimeZone zone(c.zone);
        EXPECT_EQ(isoLocalTime(when), c.text) << "case: " << c.zone;
    }
}

TEST(HostCsvLog, HeaderOnceAndFieldsQuotedWhenNeeded)
{
    const qxtest::TemporaryFolder dir;
    // A name outside any one code page: the log opens it on Windows too.
    const std::string path = dir.path("\xe6\x97\xa5\xe5\xbf\x97 log.csv");
    const TimeZone zone("UTC0");
    const auto when = std::chrono::system_clock::time_point{} + std::chrono::seconds(1798062601);
    for (int run = 0; run < 2; ++run) {
        // A new object each round stands for a new run of the host; the first is destroyed before
        // the second opens the same file.
        CsvLog log;
        const qx::tools::Status opened = log.open(path);
        ASSERT_TRUE(opened) << opened.error();
        log.write(when, LogRow{run + 1, "V", 100, "1 -2", "ok", 12, "", "/dev/ttyUSB0"});
        // A comma or a quote in a value calls for quoting, with inner quotes doubled, so a,"b" is
        // written as "a,""b""". The space in "1 -2" above does not.
        log.write(when, LogRow{2, "V", 0, "a,\"b\"", "stale", 3400, "bad CRC", "simulated"});
        ASSERT_TRUE(log.flush());
    }
    QFile file(QString::fromUtf8(path.c_str()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(std::string(file.readAll().constData()),
              "time,station,area,address,value,status,age_ms,cause,source\n"
              "2026-12-23T21:50:01.000+00:00,1,V,100,1 -2,ok,12,,/dev/ttyUSB0\n"
              "2026-12-23T21:50:01.000+00:00,2,V,0,\"a,\"\"b\"\"\",stale,3400,bad CRC,simulated\n"
              "2026-12-23T21:50:01.000+00:00,2,V,100,1 -2,ok,12,,/dev/ttyUSB0\n"
              "2026-12-23T21:50:01.000+00:00,2,V,0,\"a,\"\"b\"\"\",stale,3400,bad CRC,simulated\n")
        << "a second run appends without a second header";

    // Rows under an older header would land in the wrong columns.
    const std::string older = dir.path("older.csv");
    {
        // The inner block closes this file, and so writes out its header, before the log opens it.
        QFile olderFile(QString::fromUtf8(older.c_str()));
        ASSERT_TRUE(olderFile.open(QIODevice::WriteOnly));
        olderFile.write("time,station,area,address,value,status\n");
    }
    CsvLog other;
    // The header lacks age_ms, cause and source, so open must refuse the file instead of appending
    // to it.
    const qx::tools::Status otherColumns = other.open(older);
    ASSERT_FALSE(otherColumns);
    EXPECT_NE(otherColumns.error().find("give a new file"), std::string::npos) << otherColumns.error();

    CsvLog bad;
    // open does not create missing folders, and its error names the option that gave the path.
    const qx::tools::Status refused = bad.open(dir.path("no/such/folder.csv"));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("--log"), std::string::npos) << refused.error();
}

} // namespace
