// The real programs as a person runs them: qx-host in a child process against
// the simulated PLC (in-process on its own pseudo-terminal, in this test's
// thread, or the qx-sim program), its JSON report, its trace, and its exit
// codes and one-line errors for bad input.
#include "exchange/DriverApi.h"
#include "HostProgram.h"
#include "exchange/Variables.h"
#include "support/Succeeded.h"
#include "tools/qx-sim/Simulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using qxtest::HostRun;
using qxtest::runHost;

// The file is flushed and closed when QFile goes out of scope, so a child process started after
// this call finds the whole text. Truncate replaces an earlier file of the same name. The check is
// an EXPECT because an ASSERT can't be used in a function that returns a value.
QString writeFile(const QTemporaryDir& dir, const char* name, const char* text)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
}

// A key that is missing or of another type gives an empty object here, and a number looked up in
// that reads as 0. A report that failed to parse therefore shows up as failed comparisons and
// doesn't stop the test.
QJsonObject stats(const HostRun& run) { return run.report.value(QStringLiteral("statistics")).toObject(); }
// As with stats, a missing key gives an empty array, so callers assert the size before they index
// into it.
QJsonArray list(const HostRun& run, const char* key) { return run.report.value(QLatin1String(key)).toArray(); }

// Turns expected values into the JSON form the report uses. Comparing two QJsonArrays then checks
// length, order and values in one step, and a failure prints one mismatch for the whole variable.
QJsonArray numbers(const std::vector<int>& values)
{
    QJsonArray out;
    for (int v : values)
        out.append(v);
    return out;
}

// A served simulator on a pseudo-terminal of its own.
std::unique_ptr<qx::sim::Simulator> startSimulator(qx::sim::SimConfig config)
{
    // The caller owns the simulator and has to keep it alive for the whole host run, as the child
    // connects to the device path it hands out.
    auto simulator = std::make_unique<qx::sim::Simulator>(config);
    // The pseudo-terminal is opened before serving starts, so there is a line to serve and
    // devicePath() can be given to the host as soon as this returns.
    EXPECT_TRUE(qxtest::succeeded(simulator->openPty()));
    EXPECT_TRUE(qxtest::succeeded(simulator->start()));
    return simulator;
}

// The name has to be one findArea knows: its result is dereferenced unchecked, so this suits only
// the fixed names written in these tests.
const qx::RegisterArea& area(const char* name) { return *qx::findArea(QLatin1String(name)); }

// With no --vars given, the host polls its example file. The test reads that file itself through
// the host's own parser and computes from the simulator's pattern functions what each element must
// hold, so the expected values follow the file when it is edited.
TEST(E2eProgram, SimulatedRunReportsTheExampleFile)
{
    // Without pacing the simulated line doesn't wait out the characters' time, which keeps the run
    // short. Timing has a test of its own further down.
    const HostRun run = runHost({QStringLiteral("--simulate"), QStringLiteral("--unpaced"), QStringLiteral("--cycles"),
                                 QStringLiteral("3"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_FALSE(run.report.isEmpty()) << "stdout holds the JSON report alone: " << run.out.toStdString();

    QString error;
    // Reading a variables file needs the driver's API, so the test process loads the default
    // driver too, apart from the child.
    const auto driver = qx::host::DriverLibrary::load(qx::host::defaultDriverPath(), &error);
    ASSERT_TRUE(driver) << error.toStdString();
    const qx::tools::Result<QList<qx::host::Variable>> read =
        qx::host::readVariables(driver->api(), QStringLiteral(QX_HOST_EXAMPLE_VARS), 1);
    ASSERT_TRUE(read.ok());
    const QList<qx::host::Variable>& expected = read.value();

    const QJsonArray variables = list(run, "variables");
    ASSERT_EQ(variables.size(), expected.size());
    // The report keeps the order of the file, so the entry at index i is compared with the
    // variable at index i. The sizes were asserted equal just before, which keeps expected.at(i)
    // within range.
    for (int i = 0; i < variables.size(); ++i) {
        const QJsonObject v = variables.at(i).toObject();
        const qx::host::Variable& e = expected.at(i);
        EXPECT_EQ(v.value(QStringLiteral("area")).toString(), QLatin1String(e.area->name));
        EXPECT_EQ(v.value(QStringLiteral("address")).toInt(), e.address);
        std::vector<int> values;
        // The variable covers the addresses from e.address up to, but not including, e.address +
        // e.count. A start of 10 with a count of 3 gives 10, 11 and 12. Bit and word areas have
        // separate pattern functions, and both results become int to match the JSON numbers.
        for (int a = e.address; a < e.address + e.count; ++a)
            values.push_back(e.area->isBit() ? int(qx::sim::patternBit(1, *e.area, a))
                                             : int(qx::sim::patternWord(1, *e.area, a)));
        EXPECT_EQ(v.value(QStringLiteral("values")).toArray(), numbers(values)) << "case: " << e.name().toStdString();
    }
    for (const QJsonValue& v : variables)
        EXPECT_EQ(v.toObject().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    EXPECT_GE(stats(run).value(QStringLiteral("cycles")).toInt(), 3);
    EXPECT_EQ(stats(run).value(QStringLiteral("giveUps")).toInt(), 0);
    const QJsonObject response =
        stats(run).value(QStringLiteral("responseMs")).toObject().value(QStringLiteral("1")).toObject();
    // A count above 0 shows that response times were measured. The checks after it then hold for
    // any machine speed: min is above zero and min <= avg <= max.
    EXPECT_GT(response.value(QStringLiteral("count")).toInt(), 0);
    EXPECT_GT(response.value(QStringLiteral("min")).toDouble(), 0.0);
    EXPECT_LE(response.value(QStringLiteral("min")).toDouble(), response.value(QStringLiteral("avg")).toDouble());
    EXPECT_LE(response.value(QStringLiteral("avg")).toDouble(), response.value(QStringLiteral("max")).toDouble());
    EXPECT_GT(stats(run).value(QStringLiteral("recent")).toObject().value(QStringLiteral("exchanges")).toInt(), 0);
    EXPECT_EQ(run.report.value(QStringLiteral("exit")).toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("cycles"));
}

// Covers both directions on one line: values the host writes must arrive in the simulator, and
// values set in the simulator must come back through a one-shot read. The simulator lives in this
// process, so its memory can be checked directly after the child has ended.
TEST(E2eProgram, WritesLandAndOneShotReadsReportOnAPort)
{
    auto simulator = startSimulator(qx::sim::SimConfig());
    // AQ is not in the variables file, so 321 and 654 can reach the report only through the --once
    // read.
    simulator->setWord(1, "AQ", 3, 321);
    simulator->setWord(1, "AQ", 4, 654);
    // Starts V100 at a value other than the 4660 written later, so the check below can't pass on
    // what was there before.
    simulator->setWord(1, "V", 100, 9);
    QTemporaryDir dir;
    const QString vars = writeFile(dir, "vars.csv", "V,100,2\nM,0,16\n");
    // The trace texts checked at the end follow from these arguments. V:100=4660,22 becomes
    // function 0x10 at 0x0264, which is 0x0200 + 100, for 2 registers in 4 bytes: 4660 is 12 34
    // and 22 is 00 16. M:7=1 becomes a single coil write at 0x0C07, and AQ:3:2 a read at 0x0103.
    const HostRun run = runHost({QStringLiteral("--port"), QString::fromStdString(simulator->devicePath()),
                             QStringLiteral("--vars"), vars, QStringLiteral("--write"), QStringLiteral("V:100=4660,22"),
                             QStringLiteral("--write"), QStringLiteral("M:7=1"), QStringLiteral("--once"),
                             QStringLiteral("AQ:3:2"), QStringLiteral("--cycles"), QStringLiteral("2"),
                             QStringLiteral("--json"), QStringLiteral("--trace")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(simulator->word(1, "V", 100), 4660);
    EXPECT_EQ(simulator->word(1, "V", 101), 22);
    EXPECT_TRUE(simulator->bit(1, "M", 7));

    const QJsonArray variables = list(run, "variables");
    ASSERT_EQ(variables.size(), 2);
    // The cyclic poll must show the written values, not just the acknowledged write, so the
    // variable was read again after the write.
    EXPECT_EQ(variables.at(0).toObject().value(QStringLiteral("values")).toArray(), (QJsonArray{4660, 22}));
    // The second variable starts at M0, so index 7 of its values is M7, the bit that was written.
    EXPECT_EQ(variables.at(1).toObject().value(QStringLiteral("values")).toArray().at(7).toInt(), 1);
    for (const QJsonValue& write : list(run, "writes"))
        EXPECT_EQ(write.toObject().value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    ASSERT_EQ(list(run, "once").size(), 1);
    const QJsonObject once = list(run, "once").at(0).toObject();
    EXPECT_EQ(once.value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    EXPECT_EQ(once.value(QStringLiteral("values")).toArray(), (QJsonArray{321, 654}));
    // Three reports: one for each of the two --write options and one for the --once read. The two
    // words of V:100 go out in one request and count once.
    EXPECT_EQ(stats(run).value(QStringLiteral("reports")).toObject().value(QStringLiteral("done")).toInt(), 3);

    // The trace goes to standard error beside the JSON report.
    for (const char* text : {"-> 01 10 02 64 00 02 04 12 34 00 16", "write multiple registers (16) address 0x0264",
                             "write single coil (5) address 0x0C07 on", "read holding registers (3) address 0x0103",
                             "=> good"})
        EXPECT_TRUE(run.err.contains(text)) << text << "\n" << run.err.toStdString();
}

// No request is answered, so every item runs through its retries and is given up. The test ties
// the counters to each other instead of to fixed totals, because the number of polls can vary.
TEST(E2eProgram, SilentPlcEndsWithGiveUpsReportsAndExitOne)
{
    qx::sim::SimConfig config;
    // A probability of 1.0 drops every reply, which makes the outcome independent of the random
    // draw.
    config.faults.noReply = 1.0;
    auto simulator = startSimulator(config);
    QTemporaryDir dir;
    const QString vars = writeFile(dir, "vars.csv", "V,0,1\n");
    const HostRun run = runHost({QStringLiteral("--port"), QString::fromStdString(simulator->devicePath()),
                             QStringLiteral("--vars"), vars, QStringLiteral("--retry-limit"), QStringLiteral("1"),
                             QStringLiteral("--once"), QStringLiteral("V:5"), QStringLiteral("--cycles"),
                             QStringLiteral("1"), QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QJsonObject s = stats(run);
    const int giveUps = s.value(QStringLiteral("giveUps")).toInt();
    EXPECT_GE(giveUps, 2) << "the one-shot read and the cyclic block";
    // With a retry limit of 1 each given-up item was sent, retried once and then dropped, so the
    // two counters match. Two give-ups, for example, mean two retries and four requests on the
    // line.
    EXPECT_EQ(s.value(QStringLiteral("retries")).toInt(), giveUps);
    // All failures have the same cause, so a single code must account for every give-up.
    EXPECT_EQ(s.value(QStringLiteral("giveUpsByCode")).toObject().value(QStringLiteral("41")).toInt(), giveUps);
    // Only the one-shot read files a report. The cyclic block raises giveUps but has no report,
    // which is why this count is 1 while giveUps is at least 2.
    EXPECT_EQ(s.value(QStringLiteral("reports")).toObject().value(QStringLiteral("givenUp")).toInt(), 1);
    EXPECT_EQ(list(run, "once").at(0).toObject().value(QStringLiteral("status")).toString(),
              QStringLiteral("given up"));
    EXPECT_EQ(run.report.value(QStringLiteral("exit")).toObject().value(QStringLiteral("code")).toInt(), 1);
}

// Runs both programs as separate processes, joined only by the device path that the simulator
// prints. Two stations share the line, so the test also checks that each reply ends up with the
// variable of its own station.
TEST(E2eProgram, HostPollsTheSimulatorProgram)
{
    QProcess sim;
    sim.start(QStringLiteral(QX_SIM_PROGRAM),
              {QStringLiteral("--stations"), QStringLiteral("1,2"), QStringLiteral("--pattern")});
    ASSERT_TRUE(sim.waitForStarted(10000));
    // Its first line names the pseudo-terminal to connect to.
    while (!sim.canReadLine() && sim.waitForReadyRead(10000)) {
    }
    // readLine keeps the line end, which trimmed removes so that the text can be used as a path.
    // If no line came in time the text is empty and the next assertion stops the test.
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(device.startsWith(QLatin1String("/dev/"))) << device.toStdString();

    QTemporaryDir dir;
    // The fourth column is the station. V0 and V1 are read from both stations, so equal addresses
    // have to be told apart by station alone.
    const QString vars = writeFile(dir, "vars.csv", "V,0,2,1\nV,0,2,2\nY,0,8,2\n");
    const HostRun run = runHost({QStringLiteral("--port"), device, QStringLiteral("--vars"), vars,
                             QStringLiteral("--multi-station"), QStringLiteral("--cycles"), QStringLiteral("2"),
                             QStringLiteral("--json")});
    // The simulator is stopped before the host's result is asserted, so a failing host run doesn't
    // return from the test with the child still running. It must answer the termination request
    // with a normal exit and code 0.
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray variables = list(run, "variables");
    ASSERT_EQ(variables.size(), 3);
    // The rows stand in the order of the variables file, since they are matched to the report by
    // index. They carry no start address because every line of the file starts at 0.
    const struct {
        int station;
        const char* area;
        int count;
    } expected[] = {{1, "V", 2}, {2, "V", 2}, {2, "Y", 8}};
    for (int i = 0; i < 3; ++i) {
        const qx::RegisterArea& a = area(expected[i].area);
        std::vector<int> values;
        for (int address = 0; address < expected[i].count; ++address)
            values.push_back(a.isBit() ? int(qx::sim::patternBit(expected[i].station, a, address))
                                       : int(qx::sim::patternWord(expected[i].station, a, address)));
        EXPECT_EQ(variables.at(i).toObject().value(QStringLiteral("values")).toArray(), numbers(values))
            << "case: " << i;
    }
}

// The host and the simulator count independently, one the failures it saw and the other the faults
// it injected. The test checks that both tell the same story about the same run.
TEST(E2eProgram, SimulatedFaultsShowInBothCounts)
{
    // The fixed seed makes the random faults repeatable. A limit of 5 retries leaves room for
    // several bad replies in a row, and the exit code isn't asserted because a give-up is still
    // allowed.
    const HostRun run = runHost({QStringLiteral("--simulate"), QStringLiteral("--sim-fault"), QStringLiteral("bad-crc=0.3"), QStringLiteral("--seed"),
                                 QStringLiteral("5"), QStringLiteral("--retry-limit"), QStringLiteral("5"),
                                 QStringLiteral("--cycles"), QStringLiteral("5"), QStringLiteral("--json"),
                                 QStringLiteral("--unpaced")});
    ASSERT_FALSE(run.report.isEmpty()) << run.err.toStdString();
    const QJsonObject host = stats(run);
    const QJsonObject sim = run.report.value(QStringLiteral("simulator")).toObject();
    const int injected = sim.value(QStringLiteral("badCrc")).toInt();
    // Without at least one injected fault the sums below would hold trivially and prove nothing.
    EXPECT_GT(injected, 0);
    // Every corrupted reply is a failed one: retried or, past the limit, given up.
    EXPECT_EQ(host.value(QStringLiteral("retries")).toInt() + host.value(QStringLiteral("giveUps")).toInt(), injected);
    // Each exchange ends either in a good reply or in a corrupted one, so the two add up to the
    // total. The simulator must also have seen exactly one request for each exchange.
    EXPECT_EQ(host.value(QStringLiteral("goodReplies")).toInt() + injected, host.value(QStringLiteral("exchanges")).toInt());
    EXPECT_EQ(sim.value(QStringLiteral("requests")).toInt(), host.value(QStringLiteral("exchanges")).toInt());
}

// The simulated PLC keeps the line's pace unless told otherwise: every
// exchange of the run takes at least its request's and its reply's
// characters at 10 bits a character, with a 3.5-character silence before
// each reply and between one reply and the next request.
// The simulated line keeps a real line's pace at its format, parity and
// stop bits included: the pseudo-terminal keeps neither, which a note says.
TEST(E2eProgram, SimulatedLineKeepsItsPace)
{
    // One file serves all the cases. Its single variable of two words fits one read block, so
    // every exchange of a run has the same length and the time can be worked out from the count.
    QTemporaryDir dir;
    const QString vars = writeFile(dir, "vars.csv", "V,0,2\n");
    const struct {
        QStringList format;
        const char* parity;
        int stopBits;
        // One start bit, eight data bits, the parity bit if there is one, and the stop bits. Odd
        // parity with two stop bits gives 1 + 8 + 1 + 2 = 12.
        int bits;  // of a character
    } cases[] = {
        {{}, "N", 1, 10},
        {{QStringLiteral("--parity"), QStringLiteral("E")}, "E", 1, 11},
        {{QStringLiteral("--stop-bits"), QStringLiteral("2")}, "N", 2, 11},
        {{QStringLiteral("--parity"), QStringLiteral("O"), QStringLiteral("--stop-bits"), QStringLiteral("2")}, "O", 2,
         12},
    };
    for (const auto& c : cases) {
        // No --unpaced here, as the pace is what is measured. The format options are added at the
        // end, and for the first case there are none, so it runs on the defaults the row expects.
        const HostRun run = runHost(QStringList{QStringLiteral("--simulate"), QStringLiteral("--vars"), vars, QStringLiteral("--baud"),
                                                QStringLiteral("19200"), QStringLiteral("--cycles"), QStringLiteral("4"),
                                                QStringLiteral("--json")}
                                    + c.format);
        ASSERT_EQ(run.exitCode, 0) << c.bits << " bits: " << run.err.toStdString();
        const QJsonObject s = stats(run);
        const int exchanges = s.value(QStringLiteral("exchanges")).toInt();
        EXPECT_EQ(exchanges, s.value(QStringLiteral("goodReplies")).toInt());
        // Seconds for one character: 10 bits at 19200 baud take about 0.52 ms, and 12 bits take
        // 0.625 ms.
        const double character = c.bits / 19200.0;
        // The request is 8 bytes: station, function, two each for address and count, and two for
        // the CRC. The reply is 3 bytes of header, 4 of data and 2 of CRC. With the silence that
        // makes 20.5 characters, about 10.7 ms at 10 bits.
        const double exchange = (8 + 3.5 + 9) * character; // a read of 2 words and its 9-byte reply
        EXPECT_GE(exchanges, 4);
        // Only a lower bound is checked, since a busy machine can make the run longer but never
        // shorter. n exchanges have n - 1 gaps between them: four at 10 bits need about 42.7 + 5.5
        // = 48.2 ms.
        EXPECT_GE(s.value(QStringLiteral("elapsedSeconds")).toDouble(),
                  exchanges * exchange + (exchanges - 1) * 3.5 * character)
            << c.bits << " bits";
        EXPECT_GE(s.value(QStringLiteral("cpuSeconds")).toDouble(), 0.0);
        EXPECT_GE(s.value(QStringLiteral("wakeUps")).toInt(), exchanges) << "at least the silence before each request";
        EXPECT_TRUE(run.err.startsWith("SIMULATED PLC /dev/pts/")) << "the first line says so: " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(", station 1: 1 variable in 1 read block\n")) << run.err.toStdString();
        const QJsonObject line = run.report.value(QStringLiteral("line")).toObject();
        EXPECT_EQ(line.value(QStringLiteral("parity")).toString(), QLatin1String(c.parity));
        EXPECT_EQ(line.value(QStringLiteral("stopBits")).toInt(), c.stopBits);
        const QByteArray note = "keeps no parity or stop bits; here they only make a character " +
                                QByteArray::number(c.bits) + " bits long";
        // The note must appear exactly when the character differs from the plain 10 bits, so this
        // one comparison also checks that the first case prints no note.
        EXPECT_EQ(run.err.contains(note), c.bits != 10) << run.err.toStdString();
    }
}

// A PLC that takes its time before it answers, then sends at the line's
// pace: every reply is still read whole, each exchange taking at least the
// turnaround.
TEST(E2eProgram, SlowPacedPlcIsReadWhole)
{
    qx::sim::SimConfig config;
    config.paced = true;
    // The delay is added before every reply, on top of the time the paced characters take.
    config.turnaroundMs = 20;
    auto simulator = startSimulator(config);
    QTemporaryDir dir;
    const QString vars = writeFile(dir, "vars.csv", "V,0,8\nM,0,16\n");
    const HostRun run = runHost({QStringLiteral("--port"), QString::fromStdString(simulator->devicePath()),
                                 QStringLiteral("--vars"), vars, QStringLiteral("--cycles"), QStringLiteral("2"),
                                 QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject s = stats(run);
    const int exchanges = s.value(QStringLiteral("exchanges")).toInt();
    // Words and bits are read with different functions, so V and M can't share a request. Two
    // cycles of two reads make at least four exchanges.
    EXPECT_GE(exchanges, 4);
    EXPECT_EQ(s.value(QStringLiteral("goodReplies")).toInt(), exchanges);
    // The turnaround alone sets the lower bound: four exchanges at 20 ms take at least 0.08 s. The
    // characters' own time comes on top and isn't counted.
    EXPECT_GE(s.value(QStringLiteral("elapsedSeconds")).toDouble(), exchanges * 0.020);
}

// Starts the program without a cycle count and ends it as Ctrl+C in a terminal would. The report
// must still be complete JSON on standard output, and its exit code must agree with that of the
// process.
TEST(E2eProgram, InterruptStopsWithTheReport)
{
    QProcess process;
    // waitForReadyRead waits on the current read channel only, so it is set to standard error,
    // where the line is announced. Standard output is buffered meanwhile and read after the
    // process has ended.
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(QX_HOST_PROGRAM), qxtest::backToBack({QStringLiteral("--simulate"), QStringLiteral("--json")}));
    ASSERT_TRUE(process.waitForStarted(10000));
    // It names its line once it polls.
    while (!process.readAllStandardError().contains("SIMULATED PLC") && process.waitForReadyRead(10000)) {
    }
    // The signal is sent only after the announcement has been waited for. Sent earlier, it could
    // reach the program before it is ready to handle it, and the process would then die of the
    // signal.
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    const QJsonObject report = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonObject exit = report.value(QStringLiteral("exit")).toObject();
    EXPECT_EQ(exit.value(QStringLiteral("reason")).toString(), QStringLiteral("interrupted"));
    // However far the polling got, the status says how it ended.
    bool allOk = true;
    // The interrupt may come before all variables have been read, so the expected exit code is
    // derived from the report itself: 0 when each listed variable is ok, otherwise 1.
    for (const QJsonValue& variable : report.value(QStringLiteral("variables")).toArray())
        allOk = allOk && variable.toObject().value(QStringLiteral("status")).toString() == QLatin1String("ok");
    EXPECT_EQ(process.exitCode(), allOk ? 0 : 1) << exit.value(QStringLiteral("failed")).toString().toStdString();
    EXPECT_EQ(exit.value(QStringLiteral("code")).toInt(), process.exitCode());
}

// Bad input, each case a row: the arguments (FILE stands for a file of bad
// variables, PAST for one past its area's end, STATIONS for one naming three
// stations, BADLOG for a log none of whose rows parses, DIR for a scratch
// folder) and what the one-line message says.
struct BadInput {
    // Also becomes the last part of the test's name, so it has to be unique among the rows and
    // hold only letters, digits and underscores.
    const char* name;
    std::vector<const char*> arguments;
    const char* says; // the placeholders replaced as in the arguments
};

// GoogleTest finds this by the argument's type and shows the row's name in its messages. Without
// it the struct would be printed as raw bytes.
void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

class E2eBadInput : public ::testing::TestWithParam<BadInput> {};

// A usage error must leave standard output empty even though --json is asked for, so that a script
// reading the report never gets half of one.
TEST_P(E2eBadInput, ExitsTwoWithOneLine)
{
    QTemporaryDir dir;
    // The files are written anew for each row, in a folder that is removed afterwards. Pairs are
    // applied from top to bottom as plain text replacement, so a new placeholder must not be part
    // of another one, nor of any argument or message in the rows.
    const QString files[][2] = {
        {QStringLiteral("FILE"), writeFile(dir, "bad.csv", "V,0,1\nQ,5,1\n")},
        {QStringLiteral("PAST"), writeFile(dir, "past.csv", "V,14846,4\n")},
        {QStringLiteral("BADLOG"), writeFile(dir, "bad-log.csv", "time,station,area,address,value,status\n\"cut\n")},
        {QStringLiteral("DIR"), dir.path()},
        {QStringLiteral("STATIONS"), writeFile(dir, "stations.csv", "V,0,1,1\nV,0,1,2\nV,0,1,3\n")},
    };
    // Used on the arguments and on the expected message alike, because messages quote the path of
    // the scratch folder, which differs from run to run. DIR/none.so is expanded inside the longer
    // text as well.
    const auto expand = [&](const char* text) {
        QString out = QString::fromUtf8(text);
        for (const auto& file : files)
            out.replace(file[0], file[1]);
        return out;
    };
    QStringList arguments;
    for (const char* argument : GetParam().arguments)
        arguments << expand(argument);
    // These options come after the row's own, and some rows depend on that. The row that passes
    // --cycles 2 gets its second --cycles here, and the row ending in --json gets another after
    // it. The single cycle also bounds a run that is wrongly accepted.
    const HostRun run = runHost(arguments + QStringList{QStringLiteral("--json"), QStringLiteral("--cycles"),
                                                        QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // trimmed drops the line end of the message, so a newline still left inside the text means
    // there was a second line.
    const QString err = QString::fromLocal8Bit(run.err).trimmed();
    EXPECT_TRUE(err.contains(expand(GetParam().says))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1Char('\n'))) << "one line: " << err.toStdString();
}

// Several messages carry numbers that follow from the row. V has last address 14846, so 4 elements
// can start no later than 14846 - 4 + 1 = 14843. Three s32 values need two words each, 6 in all,
// against a block size of 4. When a limit or wording changes in the program, the row has to change
// with it.
const BadInput kBadInputs[] = {
    {"bad_variables_line", {"--simulate", "--vars", "FILE"},
     "FILE:2: unknown area 'Q': give one of X, Y, M, SM, S, T, C, AI, AQ, V, TCV, CCV, SV"},
    {"variable_past_its_area", {"--simulate", "--vars", "PAST"},
     "V14846 with count 4 runs past the end of V (last address 14846): the largest start for 4 is 14843"},
    {"port_is_a_regular_file", {"--port", "FILE", "--read", "V:0"}, "FILE is not a serial device (it is a regular file)"},
    {"write_to_an_input", {"--port", "/dev/qx-no-such-port", "--write", "X:0=1"},
     "--write X:0: X is an input of the PLC, which its program sets: it cannot be written"},
    {"write_to_an_input_word", {"--simulate", "--write", "AI:3=7"}, "--write AI:3: AI is an input of the PLC"},
    {"log_in_no_folder", {"--simulate", "--log", "DIR/none/log.csv"}, "cannot write the log"},
    {"missing_export", {"--simulate", "--driver", QX_PARTIAL_DRIVER}, "lacks the export DataCom"},
    {"driver_file_missing", {"--simulate", "--driver", "DIR/none.so"}, "cannot load the driver DIR/none.so: no such file"},
    {"empty_port", {"--port", ""}, "or --simulate instead of --port"},
    {"neither_port_nor_simulate", {"--retry-limit", "1"}, "give --port DEV for the PLC's serial port, e.g. --port /dev/ttyUSB0, or --simulate"},
    {"port_no_serial_device", {"--port", "/dev/null", "--read", "V:0"}, "/dev/null is not a serial device"},
    {"baud_the_simulated_plc_lacks", {"--simulate", "--baud", "1234"},
     "the simulated PLC cannot serve this line: baud rate 1234 is not supported"},
    {"one_shot_of_no_elements", {"--simulate", "--once", "V:0:0"}, "the count must be at least 1"},
    {"port_with_nothing_named", {"--port", "/dev/qx-no-such-port"}, "name what to poll on the PLC"},
    {"port_missing", {"--port", "/dev/qx-no-such-port", "--read", "V:0"}, "cannot open /dev/qx-no-such-port"},
    {"bad_option_value", {"--simulate", "--baud", "fast"}, "--baud wants a line speed from 50 to 4000000, not 'fast'"},
    {"unknown_option", {"--simulate", "--colour"}, "colour"},
    {"write_out_of_range", {"--simulate", "--write", "V:14847=1"}, "--write V:14847: Address Format:ddddd, range: 0~14846"},
    {"bit_value", {"--simulate", "--write", "M:1=2"}, "a bit takes 0 or 1"},
    {"one_shot_of_no_area", {"--simulate", "--once", "W:1"}, "--once W:1: unknown area 'W'"},
    {"duration_not_a_number", {"--simulate", "--duration", "nan"}, "--duration wants a number of seconds"},
    {"duration_infinite", {"--simulate", "--duration", "inf"}, "not 'inf'"},
    {"port_without_its_value", {"--port", "--json"}, "--port needs a value, not the option '--json'"},
    {"single_value_option_twice", {"--simulate", "--cycles", "2"}, "--cycles is given more than once: give it once"},
    {"port_twice", {"--port", "/dev/a", "--port", "/dev/b"}, "--port is given more than once"},
    {"write_value_does_not_fit", {"--simulate", "--write", "V:0:u32=-2"},
     "--write V:0: '-2' does not fit u32: give a whole number from 0 to 4294967295"},
    {"write_word_too_large", {"--simulate", "--write", "V:1=65536"}, "'65536' does not fit u16"},
    {"write_float_past_its_range", {"--simulate", "--write", "V:0:f32=1e39"}, "a 32-bit float's range"},
    {"write_of_more_words_than_a_request", {"--simulate", "--block-size", "4", "--write", "V:0:s32=1,2,3"},
     "6 words of s32 do not fit one request of --block-size 4"},
    {"write_format_to_a_bit", {"--simulate", "--write", "M:0:u16=1"}, "M is a bit area, whose values are 0 or 1"},
    {"stations_without_multi_station", {"--simulate", "--vars", "STATIONS"},
     "STATIONS names stations 1,2,3, but without --multi-station every line is polled on --station 1: add --multi-station"},
    {"station_column_other_than_station", {"--simulate", "--vars", "STATIONS", "--station", "2"},
     "polled on --station 2"},
    {"a_logs_chart_without_the_page", {"--from-log", "FILE"}, "--from-log goes with --chart"},
    {"chart_in_no_folder", {"--simulate", "--chart", "DIR/none/chart.html"}, "--chart DIR/none/chart.html: cannot write"},
    {"chart_of_a_file_that_is_no_log", {"--chart", "DIR/c.html", "--from-log", "FILE"},
     "line 1 is not the log's header"},
    {"chart_of_a_log_with_no_row_that_parses", {"--chart", "DIR/c.html", "--from-log", "BADLOG"},
     "no row is one that --log writes (line 2: not six fields)"},
    {"chart_of_no_log", {"--chart", "DIR/c.html", "--from-log", "DIR/none.csv"}, "cannot read the log"},
    {"baud_past_its_range", {"--simulate", "--baud", "4000001"}, "from 50 to 4000000, not '4000001'"},
};

// Names each test after its row instead of its index, so adding or moving a row doesn't rename the
// others and a single case can be selected with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, E2eBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& row) { return std::string(row.param.name); });

// A log that can no longer be written (its disk full, here its file size
// limit reached) ends the run at that cycle, exit 1, saying why; the report
// still comes.
// --vars and --log paths of any characters, passed as UTF-8 arguments.
TEST(E2eProgram, VariablesAndLogPathsOfAnyCharacters)
{
    QTemporaryDir dir;
    // The name holds characters outside ASCII, given as UTF-8 bytes so that the test doesn't
    // depend on the encoding of the source file.
    const QString vars = writeFile(dir, "\xe5\x8f\x98\xe9\x87\x8f.csv", "V,0,2\nY,0,4\n");
    const QString log = dir.filePath(QString::fromUtf8("\xe6\x97\xa5\xe5\xbf\x97.csv"));
    const HostRun run = runHost({QStringLiteral("--simulate"), QStringLiteral("--unpaced"), QStringLiteral("--cycles"),
                                 QStringLiteral("2"), QStringLiteral("--json"), QStringLiteral("--vars"), vars,
                                 QStringLiteral("--log"), log});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly | QIODevice::Text)) << "the log under its own name";
    // One header line plus two cycles of two variables gives 5 newlines. The count also shows that
    // each variable takes one row, however many elements it has.
    EXPECT_EQ(written.readAll().count('\n'), 1 + 2 * 2) << "the header and two variables' rows a cycle";
}

TEST(E2eProgram, LogThatCannotBeWrittenEndsTheRunWithExitOne)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("poll.csv"));
    // Past the limit a write fails with EFBIG instead of the signal ending the program.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // The child inherits the ignored signal through fork and exec, which is why the disposition is
    // changed before the process starts and restored once it has ended.
    QProcess process;
    // The first argument after the script becomes $0 and the rest $@, so the shell sets the limit
    // and then replaces itself with the program. The exit code is therefore the program's own. The
    // limit applies to files, not to the pipe on standard output, so the report still gets
    // through.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("ulimit -f 1 && exec \"$0\" \"$@\""),
                   QStringLiteral(QX_HOST_PROGRAM), QStringLiteral("--simulate"), QStringLiteral("--unpaced"), QStringLiteral("--cycles"),
                   QStringLiteral("20"), QStringLiteral("--json"), QStringLiteral("--interval"), QStringLiteral("0"),
                   QStringLiteral("--log"), log});
    ASSERT_TRUE(process.waitForFinished(60000));
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(process.exitCode(), 1);
    const QJsonObject exit = QJsonDocument::fromJson(process.readAllStandardOutput()).object()
                                 .value(QStringLiteral("exit")).toObject();
    EXPECT_EQ(exit.value(QStringLiteral("code")).toInt(), 1);
    // The reason carries the system's own text for EFBIG, "File too large", after the option and
    // path. Only the beginning is compared, so anything may follow it.
    EXPECT_TRUE(exit.value(QStringLiteral("reason")).toString().startsWith(
        QStringLiteral("--log %1: cannot write the log: File too large").arg(log)))
        << exit.value(QStringLiteral("reason")).toString().toStdString();
    EXPECT_EQ(exit.value(QStringLiteral("failed")).toString(), QStringLiteral("the log could not be written"));
}

} // namespace

namespace {

// --max-failed judges the whole run's share of failed exchanges, which the
// last cycle's success hides from the other verdicts.
TEST(E2eProgram, MaxFailedJudgesTheRunsShareOfFailedExchanges)
{
    // With no retries allowed, each dropped reply is a failed exchange at once. The short timeout
    // keeps the many silent exchanges from slowing the test.
    const QStringList faulty{QStringLiteral("--simulate"), QStringLiteral("--unpaced"), QStringLiteral("--sim-fault"),
                             QStringLiteral("no-reply=0.6"), QStringLiteral("--retry-limit"), QStringLiteral("0"),
                             QStringLiteral("--timeout-ms"), QStringLiteral("20"), QStringLiteral("--cycles"),
                             QStringLiteral("8"), QStringLiteral("--json")};
    // About 60 percent of the replies are dropped, far above a limit of 10. A share can't be more
    // than 100 percent, so the second limit can never be exceeded, whatever the draw.
    const struct {
        const char* limit;
        bool failsOnShare;
    } cases[] = {{"10", true}, {"100", false}};
    for (const auto& c : cases) {
        const HostRun run = runHost(faulty + QStringList{QStringLiteral("--max-failed"), QLatin1String(c.limit)});
        const QString failed = run.report.value(QStringLiteral("exit")).toObject().value(QStringLiteral("failed")).toString();
        // The text is compared from the percent sign on, as the share before it varies with the
        // random draw.
        EXPECT_EQ(failed.contains(QStringLiteral("% of the exchanges failed (more than --max-failed %1)").arg(c.limit)),
                  c.failsOnShare) << c.limit << ": " << failed.toStdString();
        // Under the limit of 100 the run may still fail for another reason, such as a variable
        // given up in the last cycle, so the exit code is checked only where the share decides it.
        if (c.failsOnShare) {
            EXPECT_EQ(run.exitCode, 1) << c.limit;
        }
    }
}

} // namespace

namespace {

// The trace goes to standard error, or to --trace-file, never into the
// table or the report on standard output.
TEST(E2eProgram, TraceGoesToStandardErrorOrItsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.txt"));
    // Runs without --json, so standard output holds the table and the test can see that no trace
    // line is mixed into it.
    const QStringList run{QStringLiteral("--simulate"), QStringLiteral("--unpaced"), QStringLiteral("--read"),
                          QStringLiteral("M100:10"), QStringLiteral("--cycles"), QStringLiteral("1")};
    const HostRun toError = runHost(run + QStringList{QStringLiteral("--trace")});
    ASSERT_EQ(toError.exitCode, 0) << toError.err.toStdString();
    // The read begins below the variable: 0x0C60 is 0x0C00 + 96, thus M96, and 0x10 asks for 16
    // bits. M96 to M111 covers the wanted M100 to M109.
    EXPECT_TRUE(toError.err.contains(" -> 01 01 0C 60 00 10")) << toError.err.toStdString();
    EXPECT_TRUE(toError.err.contains("M100=")) << "bits by address: " << toError.err.toStdString();
    EXPECT_FALSE(toError.out.contains(" -> ")) << toError.out.toStdString();
    // --trace-file is given without --trace, so it has to switch the trace on by itself as well as
    // redirect it.
    const HostRun toFile = runHost(run + QStringList{QStringLiteral("--trace-file"), file});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    EXPECT_FALSE(toFile.err.contains(" -> ")) << toFile.err.toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray trace = written.readAll();
    // The file must open with the trace's first time stamp, with no banner or table text before
    // it.
    EXPECT_TRUE(trace.startsWith("+0.")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("(silence ") && trace.contains("(turnaround ")) << trace.toStdString();
}

} // namespace
