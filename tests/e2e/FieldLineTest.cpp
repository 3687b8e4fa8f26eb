// qx-host on the lines of a real installation, against the simulator playing
// their hardware: an adapter that echoes each request, stations to find, a
// line at settings to find, and a serial device server over TCP.
#include "HostProgram.h"
#include "support/Eventually.h"
#include "support/Succeeded.h"
#include "tools/qx-sim/Simulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using qxtest::HostRun;
using qxtest::runHost;
using qxtest::SimProgram;

// Empty when the report has no statistics, which differs from the "none" of a run without errors,
// so a host that printed no report does not pass for a good one.
QString lastError(const HostRun& run)
{
    return run.report.value(QStringLiteral("statistics")).toObject().value(QStringLiteral("lastError")).toString();
}

// The two flags make four combinations, all of them listed below: the host has to work when both
// agree and to name the trouble when they do not.
struct EchoCase {
    const char* name;
    bool adapterEchoes;  // qx-sim --echo
    bool hostReadsEcho;  // qx-host --echo
    int exitCode;
    const char* lastError; // a part of it; "none" when every reply was good
};

// The simulator is run here as a program of its own, through SimProgram, and set up by its
// command-line options.
class AdapterEcho : public testing::TestWithParam<EchoCase> {};

TEST_P(AdapterEcho, IsReadOrNamed)
{
    const EchoCase& c = GetParam();
    SimProgram sim(c.adapterEchoes ? QStringList{QStringLiteral("--echo")} : QStringList());
    // No retries and a short time-out keep the failing rows quick, and --json supplies the
    // statistics that lastError() reads.
    QStringList arguments{QStringLiteral("--port"), sim.line(), QStringLiteral("--cycles"), QStringLiteral("2"),
                          QStringLiteral("--retry-limit"), QStringLiteral("0"), QStringLiteral("--timeout-ms"),
                          QStringLiteral("50"), QStringLiteral("--json")};
    if (c.hostReadsEcho)
        arguments << QStringLiteral("--echo");
    const HostRun run = runHost(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    // A part is enough here, because the full message also carries details that this test does not
    // pin down.
    EXPECT_TRUE(lastError(run).contains(QLatin1String(c.lastError))) << lastError(run).toStdString();
}

// In the second row the request comes back ahead of the reply, and the host names the option that
// cures it. In the third the host takes the first bytes for its echo, but they belong to the reply
// and differ from the request.
INSTANTIATE_TEST_SUITE_P(
    Lines, AdapterEcho,
    testing::Values(EchoCase{"echo_read", true, true, 0, "none"},
                    EchoCase{"echo_named_with_its_cure", true, false, 1, "echo of the request before the reply: give --echo"},
                    EchoCase{"no_echo_where_one_was_expected", false, true, 1, "echo differs from the request"},
                    EchoCase{"no_echo_at_all", false, false, 0, "none"}),
    [](const testing::TestParamInfo<EchoCase>& param) { return std::string(param.param.name); });

} // namespace

namespace {

QJsonArray scannedStations(const HostRun& run)
{
    return run.report.value(QStringLiteral("scan")).toObject().value(QStringLiteral("stations")).toArray();
}

// Station 9 is not simulated, so nothing at all comes back. Even with --echo that has to be called
// no reply; blaming the echo would send the user to the adapter when the station is what is
// missing.
TEST(AdapterEchoSilence, NothingBackIsNoReplyNotAnEcho)
{
    SimProgram sim({});
    const HostRun run = runHost({QStringLiteral("--port"), sim.line(), QStringLiteral("--station"), QStringLiteral("9"),
                                 QStringLiteral("--echo"), QStringLiteral("--cycles"), QStringLiteral("1"),
                                 QStringLiteral("--retry-limit"), QStringLiteral("0"), QStringLiteral("--timeout-ms"),
                                 QStringLiteral("50"), QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(lastError(run).startsWith(QLatin1String("no reply"))) << lastError(run).toStdString();
}

struct ScanCase {
    const char* name;
    QStringList simArguments;
    // An exception still proves that a station is there, so that scan ends with 0. A broken reply
    // proves only that something is on the line, and finding nothing but that ends with 1.
    int exitCode;
    // In ascending order of station, because the test compares them by position with the scan's
    // list.
    std::vector<std::pair<int, const char*>> hits; // station and its answer
};

class StationScan : public testing::TestWithParam<ScanCase> {};

TEST_P(StationScan, ListsEveryStationThatAnswers)
{
    const ScanCase& c = GetParam();
    SimProgram sim(c.simArguments);
    // Asks the eight stations from 1 to 8. The stations simulated in the cases lie in this range
    // except for 9, which is chosen to be outside it.
    const HostRun run = runHost({QStringLiteral("--port"), sim.line(), QStringLiteral("--scan"), QStringLiteral("1-8"),
                                 QStringLiteral("--json")});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    const QJsonArray stations = scannedStations(run);
    // Fatal, since the loop uses the index of a found station to look into the expected hits as
    // well.
    ASSERT_EQ(stations.size(), static_cast<int>(c.hits.size())) << run.out.toStdString();
    for (int i = 0; i < stations.size(); ++i) {
        const QJsonObject hit = stations.at(i).toObject();
        EXPECT_EQ(hit.value(QStringLiteral("station")).toInt(), c.hits[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(hit.value(QStringLiteral("answer")).toString(),
                  QLatin1String(c.hits[static_cast<std::size_t>(i)].second));
        EXPECT_GT(hit.value(QStringLiteral("responseMs")).toDouble(), 0.0);
    }
    // Silent stations count as asked too, so the number stays 8 whatever was found, and a scan
    // that stopped at its first hit would fail here.
    EXPECT_EQ(run.report.value(QStringLiteral("scan")).toObject().value(QStringLiteral("asked")).toInt(), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StationScan,
    testing::Values(
        ScanCase{"two_stations", {QStringLiteral("--stations"), QStringLiteral("3,7")}, 0, {{3, "answers"}, {7, "answers"}}},
        ScanCase{"an_exception_is_present",
                 {QStringLiteral("--station"), QStringLiteral("2"), QStringLiteral("--exception"), QStringLiteral("1")},
                 0, {{2, "exception"}}},
        ScanCase{"a_broken_reply_is_something",
                 {QStringLiteral("--station"), QStringLiteral("5"), QStringLiteral("--bad-crc"), QStringLiteral("1")},
                 1, {{5, "something answers"}}},
        ScanCase{"none_in_the_range", {QStringLiteral("--station"), QStringLiteral("9")}, 1, {}}),
    [](const testing::TestParamInfo<ScanCase>& param) { return std::string(param.param.name); });

struct LineScanCase {
    const char* name;
    QStringList simArguments;
    // Compared in full, so the order of the options matters as well as their values.
    const char* options; // the setting found, as options to paste
};

class LineScan : public testing::TestWithParam<LineScanCase> {};

TEST_P(LineScan, FindsTheSimulatorsSetting)
{
    SimProgram sim(GetParam().simArguments);
    // Tries stations 1 and 2, which is why the second case, where the simulator is station 2, is
    // found at all; the result has to say which of them answered.
    const HostRun run = runHost({QStringLiteral("--port"), sim.line(), QStringLiteral("--scan-line"),
                                 QStringLiteral("1-2"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject found =
        run.report.value(QStringLiteral("lineScan")).toObject().value(QStringLiteral("found")).toObject();
    EXPECT_EQ(found.value(QStringLiteral("options")).toString(), QLatin1String(GetParam().options))
        << run.out.toStdString();
}

// A pseudo-terminal keeps no parity: the scan finds N where the port refuses E and O.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineScan,
    testing::Values(LineScanCase{"first_common_setting", {QStringLiteral("--strict-line")},
                                 "--baud 9600 --parity N --stop-bits 1 --station 1"},
                    LineScanCase{"another_speed_and_stop_bits",
                                 {QStringLiteral("--strict-line"), QStringLiteral("--baud"), QStringLiteral("19200"),
                                  QStringLiteral("--stop-bits"), QStringLiteral("2"), QStringLiteral("--station"),
                                  QStringLiteral("2")},
                                 "--baud 19200 --parity N --stop-bits 2 --station 2"},
                    LineScanCase{"a_slow_line_late_in_the_order",
                                 {QStringLiteral("--strict-line"), QStringLiteral("--baud"), QStringLiteral("2400")},
                                 "--baud 2400 --parity N --stop-bits 1 --station 1"}),
    [](const testing::TestParamInfo<LineScanCase>& param) { return std::string(param.param.name); });

TEST(LineScan, NothingAtAnySettingSaysWhatToCheck)
{
    // The simulator is station 9 while the scan asks for station 1 alone, so no setting can bring
    // an answer. The run leaves out --json because the sentence for the user is what is checked.
    SimProgram sim({QStringLiteral("--station"), QStringLiteral("9")});
    const HostRun run = runHost({QStringLiteral("--port"), sim.line(), QStringLiteral("--scan-line"), QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("no station answered at any common setting")) << run.out.toStdString();
}

} // namespace

namespace {

// A serial device server played by the simulator in this process, on a
// free port of the loopback; stopping and starting it again on the same
// port drops the host's connection and lets it come back.
class DeviceServer {
public:
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // port it picked is in address_ afterwards.
    DeviceServer() { start("127.0.0.1:0"); }
    void start(const std::string& address)
    {
        qx::sim::SimConfig config;
        config.pattern = true;
        simulator_ = std::make_unique<qx::sim::Simulator>(config);
        ASSERT_TRUE(qxtest::succeeded(simulator_->openTcp(address)));
        ASSERT_TRUE(qxtest::succeeded(simulator_->start()));
        // Kept as a copy because drop() destroys the simulator, and both address() and restart()
        // need the address after that.
        address_ = simulator_->devicePath();
    }
    // Closes the listening socket and the host's connection.
    void drop() { simulator_.reset(); }
    void restart() { start(address_.substr(std::string("tcp://").size())); }
    // Gives 0 while the server is down. A restart makes a new simulator, so the count begins again
    // and holds none of the requests from before the drop.
    std::uint64_t requests() const { return simulator_ ? simulator_->counts().requests : 0; }
    QString address() const { return QString::fromStdString(address_); }

private:
    std::unique_ptr<qx::sim::Simulator> simulator_;
    std::string address_;
};

QJsonObject exitOf(const QJsonObject& report) { return report.value(QStringLiteral("exit")).toObject(); }

TEST(DeviceServerLine, PollsOverTcpAsOverTheSerialLine)
{
    // Here too port 0 asks for a free one, and sim.line() then gives the full address the host has
    // to connect to.
    SimProgram sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--pattern")});
    ASSERT_TRUE(sim.line().startsWith(QLatin1String("tcp://127.0.0.1:"))) << sim.line().toStdString();
    const HostRun run = runHost({QStringLiteral("--port"), sim.line(), QStringLiteral("--cycles"), QStringLiteral("2"),
                                 QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The variables are the ones qx-host polls when none are named, and all of them must be fresh.
    for (const QJsonValue& v : run.report.value(QStringLiteral("variables")).toArray())
        EXPECT_EQ(v.toObject().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(run.report.value(QStringLiteral("line")).toObject().value(QStringLiteral("device")).toString(),
              sim.line());
}

TEST(DeviceServerLine, ARefusedConnectionIsAPortError)
{
    DeviceServer server;
    // The address is taken from a server that did listen and is then closed, which gives a port on
    // this machine where nothing answers.
    const QString address = server.address();
    server.drop();
    const HostRun run = runHost({QStringLiteral("--port"), address, QStringLiteral("--cycles"), QStringLiteral("1")});
    // A line that cannot be opened gives 2, as distinct from the 1 of a run that started and then
    // failed.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("cannot connect to the device server")) << run.err.toStdString();
}

// The host polls until stopped; the server goes away once it has served a few requests.
void pollUntilDropped(DeviceServer& server, const QStringList& extra, QProcess& host)
{
    host.start(QStringLiteral(QX_HOST_PROGRAM), QStringList{QStringLiteral("--port"), server.address(),
                                                            QStringLiteral("--duration"), QStringLiteral("20"),
                                                            QStringLiteral("--retry-limit"), QStringLiteral("1"),
                                                            QStringLiteral("--json")} + extra);
    EXPECT_TRUE(host.waitForStarted(10000));
    // More than five requests show that polling was well under way, so what follows is a
    // connection lost and not one that was never made.
    EXPECT_TRUE(qxtest::eventually([&server] { return server.requests() > 5; }));
    server.drop();
}

TEST(DeviceServerLine, ADroppedConnectionEndsTheRunAsALineFailure)
{
    DeviceServer server;
    QProcess host;
    pollUntilDropped(server, {}, host);
    // The wait is half of the 20 seconds the host was told to run, so it is the drop that has to
    // end it and not the duration.
    ASSERT_TRUE(host.waitForFinished(10000));
    const QJsonObject report = QJsonDocument::fromJson(host.readAllStandardOutput()).object();
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(exitOf(report).value(QStringLiteral("reason")).toString().contains(QLatin1String("dropped")))
        << QJsonDocument(report).toJson().toStdString();
}

TEST(DeviceServerLine, ReconnectComesBackWhenTheServerDoes)
{
    DeviceServer server;
    QProcess host;
    pollUntilDropped(server, {QStringLiteral("--reconnect")}, host);
    // Still polling without its server, it connects to the one that comes back.
    EXPECT_FALSE(host.waitForFinished(300));
    server.restart();
    // The count started from zero with the new server, so these requests can only have come over
    // the new connection.
    EXPECT_TRUE(qxtest::eventually([&server] { return server.requests() > 5; }));
    // Sends SIGTERM, which the host has to treat like Ctrl-C: it stops in order, prints its report
    // and gives "interrupted" as the reason.
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(10000));
    const QJsonObject report = QJsonDocument::fromJson(host.readAllStandardOutput()).object();
    EXPECT_EQ(exitOf(report).value(QStringLiteral("reason")).toString(), QStringLiteral("interrupted"));
    // The requests that met the closed connection were tried again, so the outage stays visible in
    // the statistics though the run went on.
    EXPECT_GT(report.value(QStringLiteral("statistics")).toObject().value(QStringLiteral("retries")).toInt(), 0);
}

} // namespace

namespace {

// A pseudo-terminal has neither an RS-485 mode nor an RTS line: each kind
// of direction control is refused in one line that says what to try.
struct DirectionCase {
    // Used as the end of the test's name by the generator below.
    const char* name;
    QStringList arguments;
    // One part of the message. The two cases of each kind check different halves of it, the
    // refusal in one and the advice in the other.
    const char* says;
};

class DirectionControlRefused : public testing::TestWithParam<DirectionCase> {};

TEST_P(DirectionControlRefused, OnAPseudoTerminal)
{
    SimProgram sim({});
    // The direction options come from the case. The refusal is expected while the line is being
    // set up, before anything is polled.
    const HostRun run = runHost(QStringList{QStringLiteral("--port"), sim.line(), QStringLiteral("--cycles"),
                                            QStringLiteral("1")} + GetParam().arguments);
    // The host must not go on without the direction control it was asked for: on a real RS-485
    // line its driver would then not be switched as the wiring needs.
    EXPECT_EQ(run.exitCode, 2);
    // Trimming takes off the line break at the end, so one that is still found afterwards means a
    // second line of output.
    const QByteArray err = run.err.trimmed();
    EXPECT_TRUE(err.contains(GetParam().says)) << err.toStdString();
    EXPECT_FALSE(err.contains('\n')) << err.toStdString();
}

// Each kind of control points to the other: --rs485 suggests --rts-toggle and --rts-toggle
// suggests --rs485. The cases with a delay or a polarity show that an extra option does not change
// the advice.
INSTANTIATE_TEST_SUITE_P(
    Rs485, DirectionControlRefused,
    testing::Values(DirectionCase{"kernel_mode", {QStringLiteral("--rs485")},
                                  "refuses RS-485 mode for --rs485 (TIOCSRS485: "},
                    DirectionCase{"kernel_mode_with_delays",
                                  {QStringLiteral("--rs485"), QStringLiteral("--rts-delay-before"), QStringLiteral("500")},
                                  "try --rts-toggle, or an adapter that switches direction by itself"},
                    DirectionCase{"user_space_toggle", {QStringLiteral("--rts-toggle")},
                                  "refuses RTS control for --rts-toggle"},
                    DirectionCase{"user_space_toggle_low",
                                  {QStringLiteral("--rts-toggle"), QStringLiteral("--rts-polarity"), QStringLiteral("low")},
                                  "try --rs485, or an adapter that switches direction by itself"}),
    [](const testing::TestParamInfo<DirectionCase>& param) { return std::string(param.param.name); });

} // namespace
