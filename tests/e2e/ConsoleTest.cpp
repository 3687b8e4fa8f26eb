// qx-host as a field engineer uses it, against the simulated PLC on a
// pseudo-terminal: the retry budget on a faulty line, failures named as
// they are, each variable's freshness and the exit status that follows,
// value formats, the CSV log with its pace, and a prompt stop.
#include "HostProgram.h"
#include "support/Eventually.h"
#include "support/Succeeded.h"
#include "tools/qx-sim/Simulator.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

using qxtest::HostRun;
using qxtest::runHost;

// Fixture for the tests that need a PLC. The simulator lives in this process and qx-host runs as a
// child process on its pseudo-terminal, so a test can change the faults or read the request counts
// while the host is polling. GoogleTest builds a new fixture object for each test, so neither the
// directory nor the simulator is shared between tests.
class Console : public ::testing::Test {
protected:
    // QTemporaryDir reports a failed creation only through isValid(). A fatal failure in SetUp
    // keeps the test body from running, so no test goes on to write its files to a path that does
    // not exist.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Must run before onLine(), which asks the simulator for its device path. Calling it again
    // replaces the simulator. The ASSERTs leave this function only, so after a failure here the
    // test body still continues.
    void startSimulator(const qx::sim::SimConfig& config)
    {
        simulator_ = std::make_unique<qx::sim::Simulator>(config);
        ASSERT_TRUE(qxtest::succeeded(simulator_->openPty()));
        ASSERT_TRUE(qxtest::succeeded(simulator_->start()));
    }

    // Rewrites the file when the name is used again, which lets the table-driven tests reuse
    // vars.csv for each case. The QFile is closed and flushed when it goes out of scope, so the
    // text is on disk before a host is started on it. EXPECT is used because an ASSERT cannot
    // stand in a function that returns a value.
    QString file(const char* name, const char* text)
    {
        const QString path = dir_.filePath(QLatin1String(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        return path;
    }

    // qx-host on the simulator's line at a fast pace, polling `vars`.
    QStringList onLine(const QString& vars) const
    {
        // The path is read from the simulator at each call, so after a restart the list must be
        // built anew. Callers append their own options to it with +.
        return {QStringLiteral("--port"), QString::fromStdString(simulator_->devicePath()), QStringLiteral("--baud"),
                QStringLiteral("115200"), QStringLiteral("--vars"), vars};
    }

    // The condition is called repeatedly, so it has to read the state afresh, as the lambdas on
    // simulator_->counts() do, and must not test a value captured earlier.
    static bool waitFor(const std::function<bool()>& done)
    {
        return qxtest::eventually(done, std::chrono::seconds(20));
    }

    // Declared before simulator_ and so destroyed after it. The directory and all that the test
    // wrote there are removed with the fixture.
    QTemporaryDir dir_;
    // Null until startSimulator() runs. Resetting it in the middle of a test closes the
    // simulator's end of the line, which is how a pulled adapter is played.
    std::unique_ptr<qx::sim::Simulator> simulator_;
};

// A missing report or key gives an empty object, whose numbers all read as 0. A check for a zero,
// such as the one on giveUps, therefore means something only once the report is known not to be
// empty.
QJsonObject stats(const HostRun& run) { return run.report.value(QStringLiteral("statistics")).toObject(); }
QJsonObject variable(const HostRun& run, int index)
{
    // An index beyond the array yields an undefined value and from it an empty object, so a report
    // with too few variables fails the comparison that follows and does not crash the test.
    return run.report.value(QStringLiteral("variables")).toArray().at(index).toObject();
}
// Gives an empty string when the key is absent or its value is no string, so a comparison with a
// non-empty text fails in both cases.
QString text(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

// Every fault kind the simulator has, 5 % each: three replies in ten fail.
qx::sim::FaultRates faultyLine()
{
    qx::sim::FaultRates rates;
    rates.noReply = rates.badCrc = rates.truncated = rates.garbage = rates.exception = rates.delay = 0.05;
    rates.delayMs = 100;  // within the reply time-out: late, not lost
    return rates;
}

TEST_F(Console, EachRequestHasTheWholeRetryBudgetOnAFaultyLine)
{
    // The seed is fixed so that the simulator's random choice of faults starts from the same point
    // in each run of the test.
    qx::sim::SimConfig config;
    config.faults = faultyLine();
    config.seed = 3;
    startSimulator(config);
    // Three variables over twenty cycles, with a write besides, make enough requests for all six
    // fault kinds to turn up. The limit of 10 retries is what the counts below are measured
    // against.
    const HostRun run = runHost(onLine(file("vars.csv", "V,0,4\nM,0,16\nAQ,0,2\n"))
                                + QStringList{"--retry-limit", "10", "--cycles", "20", "--write", "V:0=7", "--json"});
    // Fatal, because with an empty report the give-up count would read as 0 and that check would
    // pass without a run behind it.
    ASSERT_FALSE(run.report.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << text(run.report.value(QStringLiteral("exit")).toObject(), "failed").toStdString();
    EXPECT_GE(stats(run).value(QStringLiteral("cycles")).toInt(), 20);
    EXPECT_EQ(stats(run).value(QStringLiteral("giveUps")).toInt(), 0);
    // Together with no give-ups this shows that the budget belongs to a request and not to the
    // run. Were the 10 retries shared by all requests, an eleventh failure would have had none
    // left and would have been given up.
    EXPECT_GT(stats(run).value(QStringLiteral("retries")).toInt(), 10) << "more failures than one budget";
    EXPECT_EQ(text(run.report.value(QStringLiteral("writes")).toArray().at(0).toObject(), "status"),
              QStringLiteral("done"));
    // The simulator is stopped before its counts are read, so they are final when they are
    // compared.
    simulator_->stop();
    const qx::sim::FaultCounts counts = simulator_->counts();
    // A fault kind that never occurred would let the test pass without having tried it, so each
    // kind must have been injected at least once. The name in the pair tells which one was absent.
    for (const auto& injected : {std::make_pair("no reply", counts.noReply), std::make_pair("bad CRC", counts.badCrc),
                                 std::make_pair("truncated", counts.truncated), std::make_pair("garbage", counts.garbage),
                                 std::make_pair("exception", counts.exception), std::make_pair("delay", counts.delay)})
        EXPECT_GT(injected.second, 0u) << injected.first << " was injected";
}

// A fault on every reply, and the cause it is named by.
struct NamedFailure {
    // Becomes the last part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and it must differ from row to row.
    const char* name;
    // A pointer to member, so that a row can pick which of the rates to raise; the test applies it
    // with rates.*c.fault and leaves the others at their defaults.
    double qx::sim::FaultRates::*fault;
    // Compared in full with the report, bracketed code included, so a change of wording in the
    // program has to be made here too.
    const char* cause;  // with the driver's code
};

// GoogleTest finds this overload through the namespace of NamedFailure and then shows the row's
// name in its messages; without it the struct would be printed as raw bytes.
void PrintTo(const NamedFailure& row, std::ostream* out) { *out << row.name; }

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one that comes with Console.
class ConsoleFailure : public Console, public ::testing::WithParamInterface<NamedFailure> {};

TEST_P(ConsoleFailure, IsNamedAsItIsAndAnExceptionEndsTheWait)
{
    // The line starts without faults, and the one under test is switched on before the host is
    // started, so the very first reply already carries it.
    startSimulator(qx::sim::SimConfig());
    const QString vars = file("vars.csv", "V,0,2\n");
    const NamedFailure& c = GetParam();
    qx::sim::FaultRates rates;
    rates.*c.fault = 1.0;
    simulator_->setFaults(rates);
    // A long time-out that neither try waits out.
    const auto started = Clock::now();
    // A retry limit of 1 allows two tries in the single cycle, and the variable is therefore never
    // read. The clock also covers the start and end of the process, which the 3000 ms bound has to
    // leave room for.
    const HostRun run = runHost(onLine(vars) + QStringList{"--timeout-ms", "3000", "--retry-limit", "1",
                                                           "--cycles", "1", "--json", "--trace"});
    const auto took = Clock::now() - started;
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QString cause = QLatin1String(c.cause);
    EXPECT_EQ(text(variable(run, 0), "status"), QStringLiteral("never read"));
    EXPECT_EQ(text(variable(run, 0), "lastError"), cause);
    EXPECT_EQ(text(stats(run), "lastError"), cause);
    const QJsonArray errors = run.report.value(QStringLiteral("recentErrors")).toArray();
    // The entries stand in the order of the tries: index 0 is the first try and index 1 its retry,
    // the one marked as given up. The size is asserted first because both are used below.
    ASSERT_EQ(errors.size(), 2) << "a try and its retry";
    EXPECT_EQ(text(errors.at(1).toObject(), "cause"), cause);
    EXPECT_TRUE(errors.at(1).toObject().value(QStringLiteral("givenUp")).toBool());
    // V0 is at Modbus address 0x0200, and the quantity of 2 is the count in the line "V,0,2".
    EXPECT_EQ(text(errors.at(0).toObject(), "request"),
              QStringLiteral("station 1 read holding registers (3) address 0x0200 quantity 2"));
    EXPECT_TRUE(QDateTime::fromString(text(errors.at(0).toObject(), "time"), Qt::ISODateWithMs).isValid());
    // Standard error has to name the same cause as the JSON report, so that someone watching the
    // trace and someone reading the report see the same failure.
    EXPECT_TRUE(run.err.contains("=> given up: " + cause.toUtf8())) << run.err.toStdString();
    // One try that waited out its time-out would use up the 3000 ms alone, and two would take 6000
    // ms, so the bound breaks as soon as either of them waits.
    EXPECT_LT(took, std::chrono::milliseconds(3000)) << "two tries, neither waited out";
}

const NamedFailure kNamedFailures[] = {
    {"exception", &qx::sim::FaultRates::exception, "exception 6 slave device busy [71 wrong length (category 0)]"},
    {"bad_CRC", &qx::sim::FaultRates::badCrc, "bad CRC [11 bad reply (category 0)]"},
};

// The generator puts the row's name in place of its index, giving test names that end in
// /exception and /bad_CRC.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleFailure, ::testing::ValuesIn(kNamedFailures),
                         [](const ::testing::TestParamInfo<NamedFailure>& row) { return std::string(row.param.name); });

TEST_F(Console, EachVariableSaysHowFreshItIsAndTheExitFollows)
{
    qx::sim::SimConfig config;
    // Only station 1 is simulated, so requests to station 2 go unanswered while those on the same
    // line to station 1 succeed.
    config.stations = {1};
    startSimulator(config);
    // Station 2 is not on the line; the order of the lines changes nothing.
    const struct {
        const char* name;
        const char* vars;
        // There are two variables, so 1 - silent is the index of the one that answers: with silent
        // at 1 that is 0, and with silent at 0 it is 1.
        int silent;  // index of station 2's variable
    } cases[] = {
        {"silent station last", "V,0,2,1\nV,0,2,2\n", 1},
        {"silent station first", "V,0,2,2\nV,0,2,1\n", 0},
    };
    for (const auto& c : cases) {
        // Without retries and with a 50 ms time-out, a request to the silent station costs little
        // time. vars.csv is written again for each case, with its lines in the other order.
        const QStringList line = onLine(file("vars.csv", c.vars)) + QStringList{"--multi-station", "--retry-limit", "0",
                                                                                "--timeout-ms", "50", "--cycles", "2"};
        // Named after the index, 1.csv and then 0.csv, so that the second case does not find the
        // first one's rows in its log.
        const QString log = dir_.filePath(QStringLiteral("%1.csv").arg(c.silent));
        const HostRun json = runHost(line + QStringList{"--json", "--log", log});
        EXPECT_EQ(json.exitCode, 1) << "case: " << c.name;
        // Both variables are called V0 and differ only in their station. The count of 1 shows that
        // the one which answered is not blamed.
        EXPECT_EQ(text(json.report.value(QStringLiteral("exit")).toObject(), "failed"),
                  QStringLiteral("1 variable never read (V0)")) << "case: " << c.name;
        EXPECT_EQ(text(variable(json, c.silent), "status"), QStringLiteral("never read")) << "case: " << c.name;
        EXPECT_EQ(text(variable(json, 1 - c.silent), "status"), QStringLiteral("ok")) << "case: " << c.name;
        // No values for the variable never read, where the cache holds zeros.
        for (const char* key : {"values", "raw"}) {
            // isNull() is true for an explicit JSON null but false for a key that is absent, so
            // this also checks that the report keeps the key for a variable without values.
            EXPECT_TRUE(variable(json, c.silent).value(QLatin1String(key)).isNull()) << "case: " << c.name << ": " << key;
            EXPECT_EQ(variable(json, 1 - c.silent).value(QLatin1String(key)).toArray().size(), 2)
                << "case: " << c.name << ": " << key;
        }
        QFile in(log);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text)) << "case: " << c.name;
        const QStringList rows = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A header and at least two rows, so that the loop below has something to check; with a
        // header alone it would pass without looking at a row.
        ASSERT_GE(rows.size(), 3) << "case: " << c.name;
        for (const QString& row : rows.mid(1)) {
            const QStringList fields = row.split(QLatin1Char(','));
            // Asserted before the fields are indexed. By position they are the time, station,
            // area, address, value, status, age, cause and source, and the split works because
            // none of the texts expected here holds a comma.
            ASSERT_EQ(fields.size(), 9) << row.toStdString();
            const bool silent = fields[1] == QLatin1String("2");
            EXPECT_EQ(fields[4].isEmpty(), silent) << "case: " << c.name << ": " << row.toStdString();
            EXPECT_EQ(fields[5], silent ? QStringLiteral("never read") : QStringLiteral("ok")) << row.toStdString();
            // A row not ok carries its cause; one never read has no age.
            EXPECT_EQ(fields[6].isEmpty(), silent) << "case: " << c.name << ": " << row.toStdString();
            EXPECT_EQ(fields[7], silent ? QStringLiteral("no reply [41 no reply (category 0)]") : QString())
                << row.toStdString();
            // The source is the device the host was given, so rows from several lines can be told
            // apart once their logs are put together.
            EXPECT_EQ(fields[8], QString::fromStdString(simulator_->devicePath())) << row.toStdString();
        }
        // The table names the failing station, and each row its freshness.
        const HostRun plain = runHost(line);
        EXPECT_EQ(plain.exitCode, 1) << "case: " << c.name;
        const QString out = QString::fromLocal8Bit(plain.out);
        EXPECT_TRUE(out.contains(QLatin1String("failing: station 2 (no reply [41 no reply (category 0)])")))
            << "case: " << c.name << "\n" << out.toStdString();
        // The dot does not match a line break, so the match stays within one row and the "ok" must
        // belong to station 1's V0. The 3 is the function code that reads it.
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\\nV0 +1 +3 0x0200 .* ok\\n"))))
            << "case: " << c.name << "\n" << out.toStdString();
        // 512 is 0x0200 in decimal. The dashes stand where a variable that was read has its
        // values, so the zeros in the cache do not show up here either.
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\\nV0 +2 +3 0x0200 512 +- +- +never read: no reply\\n"))))
            << "case: " << c.name << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("exit 1: 1 variable never read"))) << "case: " << c.name;
    }
}

TEST_F(Console, StationThatFallsSilentLeavesItsValuesStale)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    startSimulator(config);
    QProcess host;
    // Started through QProcess and not runHost(), because the test has to change the line while
    // the host is still polling.
    host.start(QStringLiteral(QX_HOST_PROGRAM), qxtest::backToBack(onLine(file("vars.csv", "V,0,2\nY,0,8\n"))
                                                    + QStringList{"--retry-limit", "0", "--timeout-ms", "50",
                                                                  "--cycles", "8", "--json"}));
    ASSERT_TRUE(host.waitForStarted(10000));
    // Two cycles answered, then the PLC is unplugged.
    ASSERT_TRUE(waitFor([&] { return simulator_->counts().replies >= 4; }));
    // The line stays open and the simulator keeps running but answers nothing, so the host sees
    // time-outs and not a hang-up. The cycles left of the eight then fail, and both variables go
    // stale.
    qx::sim::FaultRates silent;
    silent.noReply = 1.0;
    simulator_->setFaults(silent);
    ASSERT_TRUE(host.waitForFinished(30000));
    const QJsonObject report = QJsonDocument::fromJson(host.readAllStandardOutput()).object();
    EXPECT_EQ(host.exitCode(), 1);
    // Stale, not never read: both variables had been answered before the silence. Values that are
    // too old fail the run just as missing ones do.
    EXPECT_EQ(text(report.value(QStringLiteral("exit")).toObject(), "failed"), QStringLiteral("2 variables stale (V0, Y0)"));
    for (const QJsonValue& value : report.value(QStringLiteral("variables")).toArray()) {
        const QJsonObject v = value.toObject();
        EXPECT_EQ(text(v, "status"), QStringLiteral("stale")) << text(v, "area").toStdString();
        // An answered variable has an age, counted from its last good reading, and this one has
        // grown through the failed cycles.
        EXPECT_GT(v.value(QStringLiteral("ageMs")).toInt(), 0) << text(v, "area").toStdString();
        EXPECT_EQ(text(v, "lastError"), QStringLiteral("no reply [41 no reply (category 0)]"));
    }
    // The last values read are kept and shown.
    const QJsonObject v0 = report.value(QStringLiteral("variables")).toArray().at(0).toObject();
    // The expected word is computed with the simulator's own pattern function, for station 1, area
    // V and address 0, so the test holds no copy of the pattern.
    EXPECT_EQ(v0.value(QStringLiteral("values")).toArray().at(0).toInt(),
              qx::sim::patternWord(1, *qx::findArea(QStringLiteral("V")), 0));
}

TEST_F(Console, ValuesShowInTheirFormatsWithTheirModbusAddress)
{
    // In 32 bits, -2 is 0xFFFFFFFE, so V0 gets 0xFFFE and V1 0xFFFF. The float 1.5 is 0x3FC00000,
    // so V2 gets 0x0000 and V3 0x3FC0. V6 holds 0x8001 and is read in four ways below, to show
    // that the format alone changes what is displayed.
    startSimulator(qx::sim::SimConfig());
    // -2 as s32, 1.5 as f32 and 0x12345678 as u32, each low word first.
    const std::pair<int, quint16> words[] = {{0, 0xFFFE}, {1, 0xFFFF}, {2, 0x0000}, {3, 0x3FC0},
                                             {4, 0x5678}, {5, 0x1234}, {6, 0x8001}};
    for (const auto& word : words)
        simulator_->setWord(1, "V", word.first, word.second);
    // The columns are area, address, count, station and format. The count is in words, so a count
    // of 2 with a 32-bit format gives one value. The empty station column leaves the default
    // station.
    const QString vars = file("vars.csv", "V,0,2,,s32\nV,2,2,,f32\nV,4,2,,u32\nV,6,1,,s16\nV,6,1,,hex\nV,6,1,,bin\n"
                                          "V,6,1\nY,0,2\n");
    const HostRun loHi = runHost(onLine(vars) + QStringList{"--cycles", "1", "--json"});
    ASSERT_EQ(loHi.exitCode, 0) << loHi.err.toStdString();
    // The array is put in parentheses because braces do not shield commas from the preprocessor:
    // {0xFFFE, 0xFFFF} would otherwise be split into two macro arguments.
    EXPECT_EQ(variable(loHi, 0).value(QStringLiteral("values")).toArray(), (QJsonArray{-2}));
    EXPECT_EQ(variable(loHi, 0).value(QStringLiteral("raw")).toArray(), (QJsonArray{0xFFFE, 0xFFFF}));
    EXPECT_EQ(variable(loHi, 1).value(QStringLiteral("values")).toArray(), (QJsonArray{1.5}));
    // 305419896 is 0x12345678 in decimal, which comes out only if V5 is taken as the high word.
    // Exchanged words would give 0x56781234, the value expected further down with hi-lo.
    EXPECT_EQ(variable(loHi, 2).value(QStringLiteral("values")).toArray(), (QJsonArray{305419896}));
    // The top bit of 0x8001 is set, so as s16 it is 32769 - 65536 = -32767, while the line without
    // a format shows the same word unsigned, as 32769.
    EXPECT_EQ(variable(loHi, 3).value(QStringLiteral("values")).toArray(), (QJsonArray{-32767}));
    EXPECT_EQ(variable(loHi, 4).value(QStringLiteral("values")).toArray(), (QJsonArray{QStringLiteral("0x8001")}));
    EXPECT_EQ(variable(loHi, 5).value(QStringLiteral("values")).toArray(),
              (QJsonArray{QStringLiteral("10000000_00000001")}));
    EXPECT_EQ(variable(loHi, 6).value(QStringLiteral("values")).toArray(), (QJsonArray{0x8001}));
    EXPECT_EQ(text(variable(loHi, 7), "format"), QStringLiteral("bit"));
    // V starts at 0x0200, so V4 is at 0x0200 + 4 = 0x0204.
    EXPECT_EQ(variable(loHi, 2).value(QStringLiteral("modbusAddress")).toInt(), 0x0204);
    // Outputs are read as coils, with function 1, where the V words go through function 3.
    EXPECT_EQ(variable(loHi, 7).value(QStringLiteral("function")).toInt(), 1);

    // The other word order, and --format for the lines without a column.
    const QString plainVars = file("plain.csv", "V,4,2\n");
    // The same two words with the first one taken as high: 0x5678 from V4 and 0x1234 from V5 make
    // 0x56781234. The line names no format of its own, so --format decides.
    const HostRun hiLo = runHost(onLine(plainVars) + QStringList{"--cycles", "1", "--json", "--format", "u32",
                                                                 "--word-order", "hi-lo"});
    EXPECT_EQ(variable(hiLo, 0).value(QStringLiteral("values")).toArray(), (QJsonArray{0x56781234}));
    // A write takes its values in its format (its own, else --format) and
    // writes every word of each; it shows them so, its words in raw.
    const struct {
        QStringList arguments;
        QJsonArray values;
        // The words in the order of their addresses. As u32, 7 fills both words, {7, 0}, so
        // nothing old is left in the high one. With byte order ABCD the high word of 1.5 comes
        // first. The text abc packs two characters to a word, 0x6162, and its last word is filled
        // up with a zero byte, 0x6300.
        QJsonArray raw;
        // The number after x counts words, not values: a single u32 shows as x2.
        const char* line;  // of the table
    } writes[] = {
        {{"--format", "s16", "--write", "V:8=-1"}, {-1}, {0xFFFF}, "write V8 x1 station 1: done [-1]"},
        {{"--format", "u32", "--write", "V:8=305419896"}, {305419896}, {0x5678, 0x1234},
         "write V8 x2 station 1: done [305419896]"},
        {{"--format", "u32", "--write", "V:8=7"}, {7}, {7, 0}, "write V8 x2 station 1: done [7]"},
        {{"--format", "s32", "--write", "V:8=-2"}, {-2}, {0xFFFE, 0xFFFF}, "write V8 x2 station 1: done [-2]"},
        {{"--write", "V:8:f32=1.5", "--byte-order", "ABCD"}, {1.5}, {0x3FC0, 0x0000},
         "write V8 x2 station 1: done [1.5]"},
        {{"--write", "V:8:str:3=abc"}, {"abc"}, {0x6162, 0x6300}, "write V8 x2 station 1: done [abc]"},
    };
    for (const auto& w : writes) {
        // The writes go to V8 and V9 while V4 and V5 are polled, so the words that the table check
        // at the end relies on stay as they were set.
        const HostRun run = runHost(onLine(plainVars) + QStringList{"--cycles", "1", "--json"} + w.arguments);
        const QJsonObject write = run.report.value(QStringLiteral("writes")).toArray().at(0).toObject();
        EXPECT_EQ(run.exitCode, 0) << w.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(text(write, "status"), QStringLiteral("done"));
        EXPECT_EQ(write.value(QStringLiteral("values")).toArray(), w.values) << w.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(write.value(QStringLiteral("raw")).toArray(), w.raw) << w.arguments.join(QLatin1Char(' ')).toStdString();
        const HostRun plain = runHost(onLine(plainVars) + QStringList{"--cycles", "1"} + w.arguments);
        EXPECT_TRUE(plain.out.contains(w.line)) << plain.out.toStdString();
    }
    // 516 is 0x0204 in decimal. The raw words keep their order on the line, low word first, beside
    // the value made from them. The \S* in the pattern leaves the trend column open, since this
    // test is not about it.
    const HostRun table = runHost(onLine(plainVars) + QStringList{"--cycles", "1", "--format", "u32", "--ascii"});
    EXPECT_TRUE(QString::fromLocal8Bit(table.out).contains(
        QRegularExpression(QStringLiteral("\\nV4 +1 +3 0x0204 516 +305419896 +0x5678 0x1234 +\\S* +ok\\n"))))
        << table.out.toStdString();
}

// The trend column: the last readings in Unicode blocks where the local
// encoding is UTF-8, in ASCII where it is not or with --ascii.
TEST_F(Console, TheTrendColumnIsInBlocksOnlyWhereTheTerminalTakesUtf8)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    startSimulator(config);
    const QString vars = file("vars.csv", "V,0,1\n");
    const struct {
        const char* name;
        const char* lang;
        QStringList more;
        // Three cycles give three readings, and the unchanging value gives three equal marks. The
        // ASCII texts begin with a space so that a row with four marks would not match.
        const char* trend;
    } cases[] = {
        {"UTF-8", "C.UTF-8", {}, "\u2584\u2584\u2584  ok"},
        {"UTF-8 with --ascii", "C.UTF-8", {QStringLiteral("--ascii")}, " ~~~  ok"},
        {"not UTF-8", "C", {}, " ~~~  ok"},
    };
    for (const auto& c : cases) {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL outranks LC_CTYPE, which outranks LANG. Both are removed so that the LANG of the
        // case decides, whatever environment the tests are started in.
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_CTYPE"));
        env.insert(QStringLiteral("LANG"), QLatin1String(c.lang));
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(QX_HOST_PROGRAM), onLine(vars) + QStringList{QStringLiteral("--cycles"),
                                                                               QStringLiteral("3")} + c.more);
        ASSERT_TRUE(host.waitForFinished(60000)) << "case: " << c.name;
        const QByteArray out = host.readAllStandardOutput();
        // Cuts out the row of V0: from the line break before it up to the next one. The search for
        // the end starts one character later, since it would otherwise find that first line break
        // again and give an empty row.
        const QByteArray row = out.mid(out.indexOf("\nV0 "), out.indexOf('\n', out.indexOf("\nV0 ") + 1)
                                                                - out.indexOf("\nV0 "));
        EXPECT_TRUE(row.endsWith(QByteArray(c.trend))) << "case: " << c.name << ": " << row.toStdString();
    }
}

// While the run goes on the page reloads itself and holds the rows so far;
// the page at the end does not reload. Each is whole: a temporary file is
// renamed over it.
TEST_F(Console, TheChartIsLiveDuringTheRunAndFinalAtItsEnd)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    startSimulator(config);
    const QString chart = dir_.filePath(QStringLiteral("chart.html"));
    QProcess host;
    // 3.5 seconds at 100 ms leave time to catch the page while the run goes on and to let more
    // rows arrive after that.
    host.start(QStringLiteral(QX_HOST_PROGRAM), onLine(file("vars.csv", "V,0,2\n"))
                                                    + QStringList{QStringLiteral("--duration"), QStringLiteral("3.5"),
                                                                  QStringLiteral("--interval"), QStringLiteral("100"),
                                                                  QStringLiteral("--chart"), chart});
    // Opens and reads the file anew at each call. Before the host has written it the result is
    // empty, so the wait below simply tries again.
    const auto page = [&] {
        QFile in(chart);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    ASSERT_TRUE(waitFor([&] { return page().contains("\"rows\":[["); })) << "a live page with rows";
    // The checks of the live page all use this one copy. Reading the file again for each of them
    // could mix two versions of the page, or meet the final one.
    const QByteArray live = page();
    EXPECT_TRUE(live.contains("<meta http-equiv=\"refresh\" content=\"2\">"));
    EXPECT_TRUE(live.contains("<body data-state=\"live\">"));
    EXPECT_TRUE(live.endsWith("</html>\n")) << "a whole page";
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    const QByteArray ended = page();
    EXPECT_FALSE(ended.contains("http-equiv=\"refresh\""));
    EXPECT_TRUE(ended.contains("<body data-state=\"final\">"));
    // "],[" stands between two rows, so n rows have n - 1 of them and a higher count means more
    // rows.
    EXPECT_GT(ended.count("],["), live.count("],[")) << "the final page holds more rows";
    // The temporary file has to be gone at the end, moved into place by the last rename and not
    // left beside the chart.
    EXPECT_FALSE(QFile::exists(chart + QStringLiteral(".tmp")));
}

TEST_F(Console, LogHoldsARowPerVariablePerCycleAtTheInterval)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    startSimulator(config);
    const QString log = dir_.filePath(QStringLiteral("poll.csv"));
    const HostRun run = runHost(onLine(file("vars.csv", "V,0,2,,u32\nM,0,3\n"))
                                + QStringList{"--cycles", "3", "--interval", "150", "--log", log, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile in(log);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header line and two variables for each of three cycles make at least 7 lines.
    ASSERT_GE(lines.size(), 1 + 3 * 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("time,station,area,address,value,status,age_ms,cause,source"));
    const qx::RegisterArea& v = *qx::findArea(QStringLiteral("V"));
    // The word at address 1 is the high one. It is widened to 32 unsigned bits before the shift,
    // because a 16-bit value would be promoted to a signed int and its top bit shifted into the
    // sign.
    const quint32 u32 = quint32(qx::sim::patternWord(1, v, 1)) << 16 | qx::sim::patternWord(1, v, 0);
    QList<QDateTime> cycleTimes;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 9) << lines[i].toStdString();
        const QDateTime time = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
        EXPECT_TRUE(time.isValid()) << lines[i].toStdString();
        // The time must carry milliseconds and a numeric offset from UTC, as in
        // T08:15:30.250+02:00. A time without an offset could not be placed once the log is read
        // in another time zone.
        EXPECT_TRUE(fields[0].contains(QRegularExpression(QStringLiteral("T\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"))))
            << lines[i].toStdString();
        EXPECT_EQ(fields[5], QStringLiteral("ok")) << lines[i].toStdString();
        if (fields[2] == QLatin1String("V")) {
            EXPECT_EQ(fields[4], QString::number(u32)) << lines[i].toStdString();
            // Taken from the V rows alone, so the list holds one time per cycle and the gaps below
            // are those between cycles.
            cycleTimes << time;
        } else {
            EXPECT_EQ(fields.mid(1, 3).join(QLatin1Char(',')), QStringLiteral("1,M,0")) << lines[i].toStdString();
            EXPECT_EQ(fields[4].split(QLatin1Char(' ')).size(), 3) << lines[i].toStdString();
        }
    }
    ASSERT_GE(cycleTimes.size(), 3);
    // The interval is 150 ms, and 10 ms are allowed for jitter and for times cut to whole
    // milliseconds. Only the lower limit is checked, since a busy machine can make a gap longer.
    for (int i = 1; i < cycleTimes.size(); ++i)
        EXPECT_GE(cycleTimes[i - 1].msecsTo(cycleTimes[i]), 140) << "cycle " << i << " starts at the interval";
}

// A long wait for a reply that won't come ends at once on Ctrl-C, and when
// the device goes away (the simulator's end of the pseudo-terminal closed,
// as when a USB adapter is pulled) as a line failure, instead of every later
// wait ending at once on the hang-up.
TEST_F(Console, LongReplyWaitEndsAtOnceOnInterruptOrALineGone)
{
    const struct {
        const char* name;
        // Chooses how the wait is broken off: true destroys the simulator and with it the line,
        // false sends the host a signal.
        bool unplug;  // else SIGINT
        const char* reasonStart;
        const char* reasonHas;
    } cases[] = {
        {"interrupt", false, "interrupted", "interrupted"},
        {"line gone", true, "line failed: ", "went away (hung up)"},
    };
    for (const auto& c : cases) {
        qx::sim::SimConfig config;
        config.faults.noReply = 1.0;
        startSimulator(config);
        QProcess host;
        host.start(QStringLiteral(QX_HOST_PROGRAM),
                   qxtest::backToBack(onLine(file("vars.csv", "V,0,1\n")) + QStringList{"--timeout-ms", "60000", "--json"}));
        ASSERT_TRUE(host.waitForStarted(10000)) << c.name;
        // The host is waiting for the reply the simulator won't send.
        ASSERT_TRUE(waitFor([&] { return simulator_->counts().requests >= 1; })) << c.name;
        // Read before the line is cut or the signal sent, so the time measured covers the whole of
        // the host's reaction.
        const auto ended = Clock::now();
        if (c.unplug)
            simulator_.reset();
        else
            ASSERT_EQ(::kill(static_cast<pid_t>(host.processId()), SIGINT), 0);
        ASSERT_TRUE(host.waitForFinished(10000)) << c.name;
        // Far less than the minute-long wait (the stop itself takes some milliseconds).
        EXPECT_LT(Clock::now() - ended, std::chrono::seconds(5)) << c.name;
        // The report must come even after SIGINT, which means that the host handles the signal and
        // ends in order; a process killed by it would print nothing.
        const QJsonObject report = QJsonDocument::fromJson(host.readAllStandardOutput()).object();
        const QString reason = text(report.value(QStringLiteral("exit")).toObject(), "reason");
        EXPECT_TRUE(reason.startsWith(QLatin1String(c.reasonStart)) && reason.contains(QLatin1String(c.reasonHas))
                    && !reason.contains(QLatin1Char('\n')))
            << c.name << ": " << reason.toStdString();
        EXPECT_EQ(host.exitCode(), 1) << c.name << ": the variable was never read, or the line failed";
        // After an interrupt the simulator is still running and is ended here; in the other case
        // the pointer is null already and this does nothing.
        simulator_.reset();
    }
}

// The wide log is a row per cycle with a column per element, as a
// spreadsheet charts it; the long one logs each write with its status.
TEST_F(Console, LogLayoutsForChartsAndForTheRecord)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    startSimulator(config);
    // V0 is one s32 value made of two words and so gets one column, while the second line gives
    // V10 and V11 and the third M0 and M1. With the time that makes six columns.
    const QString vars = file("vars.csv", "V,0,2,,s32\nV,10,2\nM,0,2\n");
    const auto rows = [](const QString& path) {
        QFile in(path);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
        return QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QString wide = dir_.filePath(QStringLiteral("wide.csv"));
    ASSERT_EQ(runHost(onLine(vars) + QStringList{"--cycles", "3", "--log", wide, "--log-layout", "wide"}).exitCode, 0);
    const QStringList chart = rows(wide);
    ASSERT_EQ(chart.size(), 1 + 3) << chart.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(chart[0], QStringLiteral("time,V0,V10,V11,M0,M1"));
    for (const QString& row : chart.mid(1))
        EXPECT_EQ(row.split(QLatin1Char(',')).size(), 6) << row.toStdString();
    // Runs on the file that already holds wide rows, without --log-layout. The host has to refuse
    // with exit code 2, because long rows under the wide header would spoil the file for both
    // uses.
    const HostRun other = runHost(onLine(vars) + QStringList{"--cycles", "1", "--log", wide});
    EXPECT_EQ(other.exitCode, 2) << "a wide log is no long one: " << other.err.toStdString();

    const QString record = dir_.filePath(QStringLiteral("long.csv"));
    ASSERT_EQ(runHost(onLine(vars) + QStringList{"--cycles", "1", "--log", record, "--write", "V:0=-2"}).exitCode, 0);
    // Station 1, area V, address 0 and value -2, then the status. Age and cause are empty for a
    // write that succeeded, which leaves three commas before the source.
    EXPECT_EQ(rows(record).filter(QStringLiteral(",1,V,0,-2,write done,,,")).size(), 1)
        << rows(record).join(QLatin1Char('\n')).toStdString();
}

// Without --vars, --read, --once and --write touch only what they name: the
// PLC sees their requests and no others.
TEST_F(Console, CommandLineTargetsAloneTouchOnlyWhatTheyName)
{
    startSimulator(qx::sim::SimConfig());
    // Built by hand and not with onLine(), which would add --vars and with it variables to poll.
    const QStringList line{QStringLiteral("--port"), QString::fromStdString(simulator_->devicePath()),
                           QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("--json")};
    const struct {
        const char* name;
        QStringList arguments;
        // The exact number, so that a stray poll shows. Two reads polled twice make 2 x 2 = 4
        // requests, and the two words of the s32 write go out in one.
        std::uint64_t requests;
        int variables;
    } cases[] = {
        {"a write alone", {"--write", "V:100:s32=-2"}, 1, 0},
        {"a one-shot read alone", {"--once", "v100:2"}, 1, 0},
        {"two reads polled twice", {"--read", "V613:4", "--read", "m0:3", "--cycles", "2"}, 4, 2},
    };
    for (const auto& c : cases) {
        // One simulator serves all the cases and its count keeps growing, so each case is measured
        // by the difference.
        const std::uint64_t before = simulator_->counts().requests;
        const HostRun run = runHost(line + c.arguments);
        ASSERT_EQ(run.exitCode, 0) << "case: " << c.name << ": " << run.err.toStdString();
        EXPECT_EQ(simulator_->counts().requests - before, c.requests) << "case: " << c.name;
        EXPECT_EQ(run.report.value(QStringLiteral("variables")).toArray().size(), c.variables) << "case: " << c.name;
    }
    // -2 as s32 is 0xFFFFFFFE, with the low word at V100 and the high word at V101. The reads of
    // the later cases leave both as written.
    EXPECT_EQ(simulator_->word(1, "V", 100), 0xFFFE);
    EXPECT_EQ(simulator_->word(1, "V", 101), 0xFFFF) << "the whole value";
}

// An option that prints instead of polling, and what its output holds.
struct InformationRequest {
    // Ends the test's name, so the same rule holds as above: letters, digits and underscores, and
    // no name twice.
    const char* name;
    std::vector<const char*> arguments;
    std::vector<const char*> says;
};

void PrintTo(const InformationRequest& row, std::ostream* out) { *out << row.name; }

// Needs no simulator, so it does not derive from Console: these options must work with no port
// given.
class ConsoleInformation : public ::testing::TestWithParam<InformationRequest> {};

TEST_P(ConsoleInformation, PrintsAndExits)
{
    QStringList arguments;
    for (const char* argument : GetParam().arguments)
        arguments << QString::fromUtf8(argument);
    const HostRun run = runHost(arguments);
    EXPECT_EQ(run.exitCode, 0);
    // All the texts are looked for even after one is not found, and the message shows the whole
    // output, so one run tells all that has changed.
    for (const char* says : GetParam().says)
        EXPECT_TRUE(run.out.contains(says)) << says << "\n" << run.out.toStdString();
}

// The leading line breaks and the runs of spaces belong to the texts: they pin an entry to the
// start of its line and its description to its column. The row with the missing driver also shows
// that this is reported without making the exit code anything but 0.
const InformationRequest kInformationRequests[] = {
    // An option's value is shown by its name, with its text on the same line.
    {"help",
     {"--help"},
     {"Usage: qx-host [options]", "\n  --retry-limit <N>           Retries", "\n  -b,--baud <N>               Line speed",
      "\n  --read <AREA:ADDR[:COUNT[:FORMAT]]> ...\n", "250 ms", "-h,--help"}},
    {"help_all", {"--help-all"}, {"Usage:", "--retry-limit", "250 ms"}},
    {"version", {"--version"}, {"qx-host 1.", "driver ", "Tovrena_QX_Series"}},
    {"version_of_a_missing_driver", {"--version", "--driver", "/nowhere/d.so"}, {"driver /nowhere/d.so (missing)"}},
    {"areas", {"--areas"}, {"area  kind", "\nV     word  3     6,16   0x0200       0-14846"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleInformation, ::testing::ValuesIn(kInformationRequests),
                         [](const ::testing::TestParamInfo<InformationRequest>& row) {
                             return std::string(row.param.name);
                         });

// The area map in the documentation is the one qx-host prints.
TEST_F(Console, DocumentedAreaMapIsTheProgramsOwn)
{
    QFile doc(QStringLiteral(QX_HOST_DOC));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly | QIODevice::Text)) << QX_HOST_DOC;
    // This local variable hides the text() helper for the rest of the test.
    const QString text = QString::fromUtf8(doc.readAll());
    // The marker is the HTML comment together with the opening fence, so other code blocks in the
    // document are not mistaken for the map.
    const QString start = QStringLiteral("<!-- qx-host --areas -->\n```\n");
    const int from = text.indexOf(start);
    ASSERT_GE(from, 0) << "the documentation marks the area map";
    // The search starts behind the marker, since the marker itself ends in a fence that would be
    // found first.
    const int to = text.indexOf(QStringLiteral("```"), from + start.size());
    const HostRun run = runHost({QStringLiteral("--areas")});
    // The marker is 29 characters long, so with from at 100 and to at 500 the block begins at 129
    // and has 371 characters. The text is compared exactly, spaces and the last line break
    // included, so a change in the area map has to be copied to the document.
    EXPECT_EQ(text.mid(from + start.size(), to - from - start.size()).toStdString(), run.out.toStdString());
}

} // namespace
