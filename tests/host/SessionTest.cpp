// One run of the host console over a line to an in-process fake PLC: the
// polled values, the writes one after the other with their status, the
// one-shot reads, the figures, and the JSON report of all of it.
#include "HostTestSupport.h"
#include "app/Options.h"
#include "app/Targets.h"
#include "exchange/Utf8.h"
#include "report/CycleLog.h"
#include "report/JsonReport.h"
#include "report/Screen.h"
#include "session/Session.h"

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace {

using namespace qx::host;
using Json = nlohmann::json;

// Runs whole console sessions against a fake PLC held in the fixture and checks the outcome, the
// JSON report and the status lines. The fixture's run helper parses a command line, builds line,
// loop and session, queues the checked writes and one-shot reads, and returns the parsed report.
// Two tests build the same chain by hand, because they need the session, loop or ledger itself.
// Faults and register values must be set on the fake PLC before the session runs.
const qx::RegisterArea& area(const char* name) { return *qx::findArea(QLatin1String(name)); }

class HostSession : public ::testing::Test {
protected:
    // The ASSERT here ends a test before its body when the driver could not be loaded, so the
    // bodies may use driver_ without checking it.
    void SetUp() override
    {
        driver_ = qxtest::loadBuiltDriver();
        ASSERT_TRUE(driver_);
    }

    // Runs a session with the command line `arguments` over the variables;
    // the status lines at its end into `status` when given.
    Json run(const QStringList& arguments, const QList<Variable>& variables, QStringList* status = nullptr)
    {
        // Adds --interval 0 unless the test gives its own, since the default of 1000 ms between
        // cycle starts would make each test wait.
        const qx::tools::Result<Options> parsed =
            parseOptions(QStringList{QStringLiteral("qx-host"), QStringLiteral("--port"), QStringLiteral("fake")}
                         + (arguments.contains(QStringLiteral("--interval"))
                                ? arguments
                                : arguments + QStringList{QStringLiteral("--interval"), QStringLiteral("0")}));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a failed parse the session would go on with default options, and the
        // failure is already recorded.
        EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? std::string() : parsed.error());
        options_ = parsed.ok() ? parsed.value() : Options();
        // The line is local but the PLC behind it is a member, so a test can still look at the
        // PLC's registers after the run has ended.
        qxtest::FakeLine line(plc_);
        qxtest::LedgeredLoop polled(driver_->api(), line, LineTiming(options_.line), options_.poll);
        polled.loop.setVariables(variables);
        // The loop and the session get the same variables in the same order; the tests rely on
        // that order when they look up a variable in the report by its index.
        Session session(polled.loop, polled.ledger, options_.run, variables);
        const qx::tools::Result<Targets> targets = checkTargets(driver_->api(), options_, variables);
        EXPECT_TRUE(targets.ok()) << (targets.ok() ? std::string() : targets.error());
        // Each checked write is a pair of the target and its register values; they are queued
        // before the run, in the order of the command line.
        for (const auto& write : targets.value().writes)
            session.addWrite(write.first, write.second);
        for (const Variable& target : targets.value().onceReads)
            session.addOnceRead(target);
        // The flag stays false, so a run has to end through its own limits: a test that calls this
        // helper must pass --cycles or --duration.
        const std::atomic<bool> stop{false};
        outcome_ = session.run(stop);
        // Taken here because the session ends with this function, whereas the outcome is kept in a
        // member for the test to read.
        if (status)
            *status = statusLines(session);
        const std::string json =
            jsonReport(session, outcome_, ReportedLine{"fake", options_.line}, options_.byteOrder);
        // The last argument turns exceptions off, so text that is not JSON gives a discarded
        // value, which the check below reports along with the text.
        const Json document = Json::parse(json, nullptr, false);
        EXPECT_TRUE(document.is_object()) << json;
        return document;
    }

    // A variable on station 1, the one the fake PLC answers for. The area name must be a known
    // one, because area() dereferences the lookup's result.
    static Variable variable(const char* name, int address, int count)
    {
        return Variable{&area(name), address, count, 1};
    }

    std::unique_ptr<DriverLibrary> driver_;
    // Answers as station 1 only; a variable on another station gets no reply, which some tests use
    // as their silent station.
    qxtest::FakePlc plc_{1};
    Options options_;
    Outcome outcome_;
};

// The at() calls throw on an absent key or index, so a report without that entry fails the test
// instead of yielding an empty value.
Json valuesOf(const Json& report, const char* key, std::size_t index)
{
    return report.at(key).at(index).at("values");
}

std::string statusOf(const Json& report, const char* key, std::size_t index)
{
    return report.at(key).at(index).at("status").get<std::string>();
}

TEST_F(HostSession, PollsWritesAndReadsOnceThenReports)
{
    plc_.setWord("V", 0, 0x1234);
    plc_.setWord("V", 1, 65535);
    plc_.setBit("Y", 1, true);
    plc_.setBit("M", 5, true);
    plc_.setWord("AQ", 7, 42);
    // The polled variables cover the written places, V10 to V11 and Y2, so the report can show the
    // writes as the poll reads them back, besides the check on the PLC itself.
    const Json report = run({"--cycles", "2", "--write", "V:10=0x1234,7", "--write", "Y:2=1",
                                    "--once", "M:3:5", "--once", "AQ:7"},
                                   {variable("V", 0, 2), variable("Y", 0, 4), variable("V", 10, 2)});
    EXPECT_EQ(outcome_.exitCode, 0);
    EXPECT_EQ(outcome_.reason, QStringLiteral("cycles"));

    EXPECT_EQ(valuesOf(report, "variables", 0), (Json{0x1234, 65535}));
    EXPECT_EQ(valuesOf(report, "variables", 1), (Json{0, 1, 1, 0})) << "Y2 written, read back";
    EXPECT_EQ(valuesOf(report, "variables", 2), (Json{0x1234, 7})) << "V10 written, read back";
    EXPECT_EQ(plc_.word("V", 10), 0x1234);
    EXPECT_EQ(plc_.word("V", 11), 7);
    EXPECT_TRUE(plc_.bit("Y", 2));

    EXPECT_EQ(statusOf(report, "writes", 0), std::string("done"));
    EXPECT_EQ(statusOf(report, "writes", 1), std::string("done"));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(statusOf(report, "variables", i), std::string("ok")) << "variable " << i;
    EXPECT_EQ(statusOf(report, "once", 0), std::string("done"));
    // Five bits from M3 on, so M5, the one that was set, is the third value.
    EXPECT_EQ(valuesOf(report, "once", 0), (Json{0, 0, 1, 0, 0})) << "M3 to M7";
    // Json::array makes the one-element list an array beyond doubt; braces around a single value
    // can be taken for a plain copy.
    EXPECT_EQ(valuesOf(report, "once", 1), (Json::array({42})));

    const Json stats = report.at("statistics");
    EXPECT_GE(stats.at("cycles").get<int>(), 2);
    EXPECT_EQ(stats.at("retries").get<int>(), 0);
    EXPECT_EQ(stats.at("giveUps").get<int>(), 0);
    // Equal counts mean that no exchange went without a good reply, which agrees with zero retries
    // and give-ups above.
    EXPECT_EQ(stats.at("exchanges").get<int>(), stats.at("goodReplies").get<int>());
    const Json reports = stats.at("reports");
    // Polled reads are not among these reports; otherwise the count would rise with each cycle and
    // pass 4.
    EXPECT_EQ(reports.at("done").get<int>(), 4) << "two writes, two one-shot reads";
    EXPECT_EQ(reports.at("givenUp").get<int>(), 0);
    EXPECT_EQ(report.at("exit").at("code").get<int>(), 0);
}

TEST_F(HostSession, SilentPlcGivesUpAndExitsOne)
{
    // Far more lost replies than the run has exchanges, so the PLC stays silent to the end.
    plc_.misbehave(qxtest::FakePlc::Fault::Silent, 1000000);
    const Json report = run({"--cycles", "2", "--retry-limit", "2", "--once", "V:5", "--write", "V:6=1"},
                                   {variable("V", 0, 1), variable("M", 0, 8)});
    EXPECT_EQ(outcome_.exitCode, 1) << "the link failed and stayed failed";
    const Json stats = report.at("statistics");
    const int giveUps = stats.at("giveUps").get<int>();
    // V and M are separate areas and make two blocks, so one round of polling, the write and the
    // one-shot read come to 2 + 1 + 1 = 4. It is a lower bound because a further cycle may add
    // more.
    EXPECT_GE(giveUps, 4) << "two blocks a cycle, the write and the one-shot read";
    // Each request is tried once and then repeated twice before it is given up, so 4 give-ups go
    // with exactly 8 retries. Equality also shows that no request was left halfway.
    EXPECT_EQ(stats.at("retries").get<int>(), 2 * giveUps) << "retry limit 2: three tries each";
    EXPECT_EQ(stats.at("goodReplies").get<int>(), 0);
    // The keys of this object are the error codes as text; all give-ups fall under the one code
    // for no reply.
    EXPECT_EQ(stats.at("giveUpsByCode").at("41").get<int>(), giveUps);
    EXPECT_EQ(stats.at("lastErrorCode").get<int>(), 41);
    // The write and the one-shot read each report once; the polled blocks that were given up are
    // not counted here.
    EXPECT_EQ(stats.at("reports").at("givenUp").get<int>(), 2);
    EXPECT_EQ(statusOf(report, "writes", 0), std::string("given up"));
    EXPECT_EQ(statusOf(report, "once", 0), std::string("given up"));
    EXPECT_EQ(report.at("exit").at("failed").get<std::string>(),
              std::string("2 variables never read (V0, M0), 1 write given up, 1 one-shot read given up"));
}

// A run whose first reply is lost, and what its status lines say of the
// last error (a pattern) and the failing stations (empty: no such line).
struct StatusCase {
    const char* name;
    std::vector<const char*> arguments;
    QList<Variable> variables;
    // A regular expression, because the age in seconds varies from run to run.
    const char* lastError;
    // Compared exactly, so the order of the stations within the line counts too.
    const char* failing;
};

void PrintTo(const StatusCase& row, std::ostream* out) { *out << row.name; }

// HostSession is already a GoogleTest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class HostSessionStatus : public HostSession, public ::testing::WithParamInterface<StatusCase> {};

// The status lines: the last error with its station and age, or recovered
// once that station answered again; the failing stations in order.
TEST_P(HostSessionStatus, TellsAPastErrorFromAPresentOne)
{
    const StatusCase& c = GetParam();
    QStringList arguments;
    for (const char* argument : c.arguments)
        arguments << QString::fromUtf8(argument);
    // Loses a single reply. In the recovered case a retry then succeeds, while in the other case
    // stations 2 and 3 stay silent anyway, since the fake PLC is station 1.
    plc_.misbehave(qxtest::FakePlc::Fault::Silent, 1);
    QStringList status;
    run(arguments, c.variables, &status);
    ASSERT_GE(status.size(), 3);
    EXPECT_TRUE(std::regex_search(utf8(status.at(2)), std::regex(c.lastError))) << status.at(2).toStdString();
    // The fourth line exists only while a station is failing; its absence is compared as an empty
    // string.
    EXPECT_EQ(status.size() > 3 ? status.at(3) : QString(), QString::fromUtf8(c.failing));
}

// The still_failing row lists station 3 before station 2 and expects them named as 2, 3, so the
// order must come from the station numbers. The pattern accepts either one as the last error. The
// brackets and parentheses of the message are escaped because they have a meaning in a regular
// expression.
const StatusCase kStatusCases[] = {
    {"recovered", {"--cycles", "2", "--retry-limit", "3"}, {Variable{&area("V"), 0, 1, 1}},
     "^last error no reply \\[41 no reply \\(category 0\\)\\] \\(station 1, recovered\\)$", ""},
    {"still_failing", {"--cycles", "1", "--retry-limit", "0", "--multi-station"},
     {Variable{&area("V"), 0, 1, 3}, Variable{&area("V"), 0, 1, 2}},
     "^last error no reply \\[41 no reply \\(category 0\\)\\] \\(station [23], \\d+\\.\\d s ago\\)$",
     "failing: station 2 (no reply [41 no reply (category 0)]), station 3 (no reply [41 no reply (category 0)])"},
};

// These row names hold only letters and underscores, so they serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, HostSessionStatus, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& row) { return std::string(row.param.name); });

// The last error's code is the one of the cause beside it, from the first
// failed reply on, whether or not the request was given up.
TEST_F(HostSession, LastErrorCodeGoesWithTheLastError)
{
    plc_.misbehave(qxtest::FakePlc::Fault::Silent, 1);
    const Json report = run({"--cycles", "2", "--retry-limit", "3"}, {variable("V", 0, 1)});
    EXPECT_EQ(outcome_.exitCode, 0) << "the one lost reply was retried";
    const Json stats = report.at("statistics");
    EXPECT_EQ(stats.at("retries").get<int>(), 1);
    // Nothing was given up, and yet the error text and code below are still set, so the code
    // cannot be taken from give-ups alone.
    EXPECT_EQ(stats.at("giveUps").get<int>(), 0);
    EXPECT_EQ(stats.at("lastError").get<std::string>(), std::string("no reply [41 no reply (category 0)]"));
    EXPECT_EQ(stats.at("lastErrorCode").get<int>(), 41);
}

// A write of several pieces whose first piece is lost: reported once, given
// up, by the driver and in the host's own table.
TEST_F(HostSession, WriteWithAGivenUpPieceIsGivenUp)
{
    // Built by hand rather than through run(), because the test needs the loop's exchange hook and
    // the session's own list of writes.
    QList<Variable> vars{variable("V", 0, 1)};
    const qx::tools::Result<Options> parsed =
        parseOptions({QStringLiteral("qx-host"), QStringLiteral("--port"), QStringLiteral("fake"),
                      QStringLiteral("--block-size"), QStringLiteral("1"), QStringLiteral("--retry-limit"),
                      QStringLiteral("0"), QStringLiteral("--cycles"), QStringLiteral("1"), QStringLiteral("--interval"),
                      QStringLiteral("0")});
    ASSERT_TRUE(parsed.ok());
    options_ = parsed.value();
    qxtest::FakeLine line(plc_);
    qxtest::LedgeredLoop polled(driver_->api(), line, LineTiming(options_.line), options_.poll);
    HostLoop& loop = polled.loop;
    loop.setVariables(vars);
    Session session(loop, polled.ledger, options_.run, vars);
    // With a block size of 1 the three values go out as three pieces, to V20, V21 and V22. The
    // retry limit of 0 means that a lost piece is given up at once.
    session.addWrite(variable("V", 20, 3), {1, 2, 3});
    // Lost: the first cycle's read, then the write's first piece.
    int exchanges = 0;
    // The counter makes the hook act on the first exchange only, arming one silent reply; without
    // it each exchange would arm another and more than one piece would be lost.
    loop.onExchange = [&](const Exchange& exchange) {
        if (++exchanges == 1)
            plc_.misbehave(qxtest::FakePlc::Fault::Silent, 1);
        (void)exchange;
    };
    const std::atomic<bool> stop{false};
    const Outcome outcome = session.run(stop);
    ASSERT_EQ(session.writes().size(), 1);
    // One lost piece marks the entire write as given up, although V21 and V22 did reach the PLC.
    EXPECT_EQ(session.writes()[0].status, JobStatus::GivenUp);
    EXPECT_EQ(plc_.word("V", 20), 0) << "the lost piece";
    EXPECT_EQ(plc_.word("V", 21), 2);
    EXPECT_EQ(plc_.word("V", 22), 3);
    // One report for the write, not one for each of its three pieces, so the counts are 1 given up
    // and 0 done.
    EXPECT_EQ(polled.ledger.statistics().reportsGivenUp, 1) << "the driver's own report says given up too";
    EXPECT_EQ(polled.ledger.statistics().reportsDone, 0);
    // Index 0 is the variable's place in the list passed to setVariables.
    EXPECT_EQ(polled.ledger.freshness(0).status, Freshness::Ok) << "V0, read again after the lost read";
    EXPECT_EQ(outcome.exitCode, 1) << "the write was given up";
    EXPECT_EQ(outcome.failed, QStringLiteral("1 write given up")) << "in the words of the write's status";
}

// Two stations, one of them silent, in one order or the other.
struct StationOrder {
    const char* name;
    QList<Variable> variables;
    // The place of the silent variable in the list. The test finds the other at 1 - silentIndex,
    // so a row must have exactly two variables.
    std::size_t silentIndex;
};

void PrintTo(const StationOrder& row, std::ostream* out) { *out << row.name; }

class HostSessionOrder : public HostSession, public ::testing::WithParamInterface<StationOrder> {};

// With one of two stations silent, the exit status and each variable's
// freshness are the same whichever station's lines come first.
TEST_P(HostSessionOrder, ExitStatusDoesNotDependOnTheOrderOfLines)
{
    const StationOrder& c = GetParam();
    // No fault is set on the PLC; the silence comes from polling station 2, which it does not
    // answer for.
    const Json report = run({"--cycles", "2", "--multi-station", "--retry-limit", "1"}, c.variables);
    EXPECT_EQ(outcome_.exitCode, 1);
    EXPECT_EQ(outcome_.failed, QStringLiteral("1 variable never read (V0)"));
    const Json quiet = report.at("variables").at(c.silentIndex);
    const Json heard = report.at("variables").at(1 - c.silentIndex);
    EXPECT_EQ(quiet.at("status").get<std::string>(), std::string("never read"));
    // A variable that was never read has no age, and the report says null so that it cannot be
    // mistaken for a reading 0 ms old.
    EXPECT_TRUE(quiet.at("ageMs").is_null());
    EXPECT_EQ(quiet.at("lastError").get<std::string>(), std::string("no reply [41 no reply (category 0)]"));
    EXPECT_EQ(heard.at("status").get<std::string>(), std::string("ok"));
    EXPECT_GE(heard.at("ageMs").get<int>(), 0);
    EXPECT_EQ(heard.at("lastError").get<std::string>(), std::string());
}

// These two differ in the last field alone, the station: 1 answers and 2 does not. The same area
// and address make the failure text "V0" identical in both orders.
const Variable kOnLine{&area("V"), 0, 2, 1};
const Variable kSilent{&area("V"), 0, 2, 2};

const StationOrder kStationOrders[] = {
    {"silent_station_last", {kOnLine, kSilent}, 1},
    {"silent_station_first", {kSilent, kOnLine}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostSessionOrder, ::testing::ValuesIn(kStationOrders),
                         [](const ::testing::TestParamInfo<StationOrder>& row) { return std::string(row.param.name); });

// --interval spaces the cycle starts, and --log writes each cycle's rows.
TEST_F(HostSession, IntervalPacesTheCyclesAndTheLogRecordsThem)
{
    // Built by hand because the log has to be attached to the session before it runs, and the
    // elapsed time and block count are read afterwards.
    const qxtest::TemporaryFolder dir;
    const std::string path = dir.path("log.csv");
    // As S16 the word 0xFFFF reads as -1. V1 and V2 form one F32: in the default CDAB order V1 is
    // the low word, so 0x0000 and 0x3FC0 make 0x3FC00000, which is 1.5.
    plc_.setWord("V", 0, 0xFFFF);
    plc_.setWord("V", 1, 0x0000);
    plc_.setWord("V", 2, 0x3FC0);
    QList<Variable> variables{variable("V", 0, 1), variable("V", 1, 2), variable("Y", 0, 2)};
    variables[0].format = ValueFormat::S16;
    variables[1].format = ValueFormat::F32;
    CsvLog log;
    const qx::tools::Status opened = log.open(path);
    ASSERT_TRUE(opened) << opened.error();
    const qx::tools::Result<Options> parsed =
        parseOptions({QStringLiteral("qx-host"), QStringLiteral("--port"), QStringLiteral("fake"),
                      QStringLiteral("--interval"), QStringLiteral("60"), QStringLiteral("--cycles"), QStringLiteral("3")});
    ASSERT_TRUE(parsed.ok());
    options_ = parsed.value();
    qxtest::FakeLine line(plc_);
    qxtest::LedgeredLoop polled(driver_->api(), line, LineTiming(options_.line), options_.poll);
    HostLoop& loop = polled.loop;
    loop.setVariables(variables);
    Session session(loop, polled.ledger, options_.run, variables);
    CycleLog cycleLog(log, path, options_.byteOrder, "fake");
    // Attached before the run, so that the first cycle is recorded too. It is passed by address
    // and has to stay alive while the session runs.
    session.addObserver(&cycleLog);
    const std::atomic<bool> stop{false};
    const Outcome outcome = session.run(stop);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.failed.toStdString();
    // Three starts leave two gaps, and 2 x 60 ms is 120 ms. Only a lower bound is checked, as a
    // busy machine can make it longer.
    EXPECT_GE(session.elapsed(), std::chrono::milliseconds(120)) << "three cycle starts, 60 ms apart";
    // An exact count: three cycles of readBlocks() exchanges each, with no retry among them.
    EXPECT_EQ(polled.ledger.statistics().exchanges, 3 * loop.readBlocks()) << "nothing is polled between the cycles";

    // The log object is still in scope here, so the rows must have reached the file by the time
    // the run returns.
    QFile file(QString::fromUtf8(path.c_str()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The newline at the end of the file leaves an empty string after the split, which would upset
    // the line count.
    lines.removeAll(QString());
    // One header and, for three cycles of three variables, nine rows: ten lines in all.
    ASSERT_EQ(lines.size(), 1 + 3 * 3) << lines.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(lines[0], QLatin1String(CsvLog::kHeader));
    // One pattern per variable, in polling order: station, area, address, value, status. Each
    // starts with a comma because another column comes before it, which is not compared. The two Y
    // bits share a single field as "0 0".
    const char* const rows[] = {",1,V,0,-1,ok,", ",1,V,1,1.5,ok,", ",1,Y,0,0 0,ok,"};
    for (int i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(QLatin1String(rows[(i - 1) % 3]))) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].endsWith(QLatin1String(",,fake"))) << "no cause while ok; the source " << lines[i].toStdString();
    }
}

} // namespace
