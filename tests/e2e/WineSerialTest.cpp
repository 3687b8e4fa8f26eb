// qx-host.exe under Wine on a COM port: the Windows host console with its
// own serial transport (the communications API) against the simulated PLC
// serving a pseudo-terminal of this machine, which the Wine prefix maps to
// COM5 (dosdevices/com5, a link to the pseudo-terminal). The Windows build's
// tests run it and name what to run:
//   QX_WINDOWS_HOST   the qx-host.exe to test (it finds its DLL beside it)
//   QX_WINE_RUN       tests/windows/wine-run
//   QX_WINE_DLL_DIRS  the folders of the DLLs it needs, as wine-run takes them
#include "BackToBack.h"
#ifdef QX_TMUX
#include "TmuxPane.h"
#endif
#include "registers/RegisterArea.h"
#include "support/Eventually.h"
#include "support/Succeeded.h"
#include "tools/qx-sim/Simulator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

QString environment(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// The prefix wine-run uses: $QX_WINEPREFIX, else one per user in the temporary folder.
QString winePrefix()
{
    if (!environment("QX_WINEPREFIX").isEmpty())
        return environment("QX_WINEPREFIX");
    const QString tmp = environment("TMPDIR").isEmpty() ? QStringLiteral("/tmp") : environment("TMPDIR");
    return QStringLiteral("%1/qx-wine32-%2").arg(tmp).arg(getuid());
}

struct HostRun {
    int exitCode = -1;
    QByteArray err;
    QJsonObject report;
};

// qx-host.exe with `arguments` started under Wine in the prefix.
void startHost(QProcess& process, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX_WINEPREFIX"), winePrefix());
    process.setProcessEnvironment(env);
    process.start(environment("QX_WINE_RUN"), QStringList{environment("QX_WINE_DLL_DIRS"), QStringLiteral("wine"),
                                                         environment("QX_WINDOWS_HOST")} + qxtest::backToBack(arguments));
}

// qx-host.exe with `arguments`, under Wine in the prefix, run to its end.
HostRun runHost(const QStringList& arguments)
{
    QProcess process;
    startHost(process, arguments);
    HostRun run;
    EXPECT_TRUE(process.waitForFinished(120000)) << "qx-host.exe " << arguments.join(QLatin1Char(' ')).toStdString();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = process.readAllStandardError();
    run.report = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    return run;
}

QJsonObject stats(const HostRun& run) { return run.report.value(QStringLiteral("statistics")).toObject(); }

// One serving simulated PLC on COM5 per test. Tests of other builds may use
// the same prefix at once: the link is theirs only while they hold its lock.
class WineComPort : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The first run creates the prefix, whose dosdevices the link goes into.
        if (!environment("QX_WINDOWS_HOST").isEmpty())
            prefixReady_ = runHost({QStringLiteral("--help")}).exitCode == 0;
    }

    void SetUp() override
    {
        ASSERT_FALSE(environment("QX_WINDOWS_HOST").isEmpty() || environment("QX_WINE_RUN").isEmpty())
            << "set QX_WINDOWS_HOST, QX_WINE_RUN and QX_WINE_DLL_DIRS (the Windows build's tests do)";
        ASSERT_TRUE(prefixReady_) << "qx-host.exe --help failed under Wine in " << winePrefix().toStdString();
        lock_ = ::open(QFile::encodeName(winePrefix() + QStringLiteral(".com5.lock")).constData(),
                       O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock_, 0);
        ASSERT_EQ(flock(lock_, LOCK_EX), 0);
        ASSERT_TRUE(dir_.isValid());
    }

    void TearDown() override
    {
        if (simulator_)
            simulator_->stop();
        ::unlink(comLink().constData());
        if (lock_ >= 0)
            ::close(lock_);
    }

    static QByteArray comLink() { return QFile::encodeName(winePrefix() + QStringLiteral("/dosdevices/com5")); }

    // Serves `config` on a fresh pseudo-terminal and links COM5 to it.
    void startPlc(const qx::sim::SimConfig& config)
    {
        simulator_ = std::make_unique<qx::sim::Simulator>(config);
        ASSERT_TRUE(qxtest::succeeded(simulator_->openPty()));
        ASSERT_TRUE(qxtest::succeeded(simulator_->start()));
        ::unlink(comLink().constData());
        ASSERT_EQ(::symlink(simulator_->devicePath().c_str(), comLink().constData()), 0) << comLink().toStdString();
    }

    // A variables file with the first `bits` or `words` of every area of
    // each station, as the Windows program opens it (Wine's Z: is the root).
    QString everyAreaFile(int bits, int words, std::initializer_list<int> stations = {1})
    {
        QFile file(dir_.filePath(QStringLiteral("vars.csv")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (int station : stations)
            for (const qx::RegisterArea& area : qx::kRegisterAreas)
                file.write(QStringLiteral("%1,0,%2,%3\n")
                               .arg(QLatin1String(area.name)).arg(area.isBit() ? bits : words).arg(station)
                               .toLatin1());
        return QStringLiteral("Z:") + file.fileName();
    }

    // Each of the report's `count` variables holds what the simulator's
    // memory of its station holds.
    void expectValuesOfMemory(const HostRun& run, int count)
    {
        const QJsonArray variables = run.report.value(QStringLiteral("variables")).toArray();
        ASSERT_EQ(variables.size(), count) << run.err.toStdString();
        for (const QJsonValue& value : variables) {
            const QJsonObject v = value.toObject();
            const QString name = v.value(QStringLiteral("area")).toString();
            const qx::RegisterArea* area = nullptr;
            for (const qx::RegisterArea& a : qx::kRegisterAreas)
                if (name == QLatin1String(a.name))
                    area = &a;
            ASSERT_TRUE(area) << name.toStdString();
            QJsonArray memory;
            const int address = v.value(QStringLiteral("address")).toInt();
            const int station = v.value(QStringLiteral("station")).toInt();
            for (int i = 0; i < v.value(QStringLiteral("count")).toInt(); ++i)
                memory.append(area->isBit() ? int(simulator_->bit(station, *area, address + i))
                                            : int(simulator_->word(station, *area, address + i)));
            EXPECT_EQ(v.value(QStringLiteral("values")).toArray(), memory)
                << "case: " << area->name << " of station " << station;
        }
    }

    static bool prefixReady_;
    int lock_ = -1;
    QTemporaryDir dir_;
    std::unique_ptr<qx::sim::Simulator> simulator_;
};

bool WineComPort::prefixReady_ = false;

TEST_F(WineComPort, PollsEveryAreaWritesAndReadsTheWritesBack)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    startPlc(config);
    ASSERT_FALSE(simulator_->bit(1, "M", 5)) << "the write must change the bit";
    // A time-out far above Wine's worst latency on a busy machine: a retry
    // here would be the test's fault, not the line's.
    const HostRun run = runHost({QStringLiteral("--port"), QStringLiteral("COM5"), QStringLiteral("--vars"),
                                 everyAreaFile(16, 4), QStringLiteral("--timeout-ms"), QStringLiteral("2000"),
                                 QStringLiteral("--write"), QStringLiteral("M:5=1"), QStringLiteral("--write"),
                                 QStringLiteral("V:2=777"), QStringLiteral("--write"), QStringLiteral("V:0=4660,22"),
                                 QStringLiteral("--cycles"), QStringLiteral("2"), QStringLiteral("--trace"),
                                 QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(simulator_->bit(1, "M", 5));
    EXPECT_EQ(simulator_->word(1, "V", 0), 4660);
    EXPECT_EQ(simulator_->word(1, "V", 1), 22);
    EXPECT_EQ(simulator_->word(1, "V", 2), 777);
    expectValuesOfMemory(run, qx::kAreaCount);
    for (const QJsonValue& write : run.report.value(QStringLiteral("writes")).toArray())
        EXPECT_EQ(write.toObject().value(QStringLiteral("status")).toString(), QStringLiteral("done"));
    EXPECT_EQ(stats(run).value(QStringLiteral("giveUps")).toInt(), 0);
    for (const char* function : {"write single coil (5) address 0x0C05 on", "write single register (6) address 0x0202",
                                 "write multiple registers (16) address 0x0200 quantity 2"})
        EXPECT_TRUE(run.err.contains(function)) << function << "\n" << run.err.toStdString();
}

// Late replies, bytes after a reply and broken CRCs on a line with two
// stations: a late reply, and the replies to the retries it caused, reach
// the host during later exchanges, which drop them as stale input or fail
// and retry. The values of both stations stay right.
// A COM port that goes away while polled is named as on Linux.
TEST_F(WineComPort, PortThatGoesAwayIsNamed)
{
    startPlc(qx::sim::SimConfig());
    QProcess host;
    startHost(host, {QStringLiteral("--port"), QStringLiteral("COM5"), QStringLiteral("--vars"),
                     everyAreaFile(8, 2), QStringLiteral("--timeout-ms"), QStringLiteral("500"),
                     QStringLiteral("--json")});
    ASSERT_TRUE(host.waitForStarted(60000));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (simulator_->counts().requests < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(simulator_->counts().requests, 3u) << host.readAllStandardError().toStdString();
    simulator_.reset();
    ASSERT_TRUE(host.waitForFinished(60000));
    const QJsonObject exit = QJsonDocument::fromJson(host.readAllStandardOutput()).object()
                                 .value(QStringLiteral("exit")).toObject();
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(exit.value(QStringLiteral("reason")).toString().contains(QStringLiteral("COM5 went away (")))
        << exit.value(QStringLiteral("reason")).toString().toStdString();
}

TEST_F(WineComPort, LateAndBrokenRepliesLeaveTheValuesRight)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    config.seed = 7;
    config.stations = {1, 2};
    config.faults.delay = 0.15;
    config.faults.delayMs = 600;
    config.faults.garbage = 0.1;
    config.faults.badCrc = 0.1;
    startPlc(config);
    // The driver counts failed replies over the whole run, not per request:
    // the limit is far above what the faults add up to.
    const HostRun run = runHost({QStringLiteral("--port"), QStringLiteral("COM5"), QStringLiteral("--vars"),
                                 everyAreaFile(8, 2, {1, 2}), QStringLiteral("--multi-station"),
                                 QStringLiteral("--timeout-ms"), QStringLiteral("250"),
                                 QStringLiteral("--retry-limit"), QStringLiteral("1000"), QStringLiteral("--cycles"),
                                 QStringLiteral("3"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const qx::sim::FaultCounts injected = simulator_->counts();
    EXPECT_GT(injected.delay, 0u);
    EXPECT_GT(injected.badCrc, 0u);
    EXPECT_GT(stats(run).value(QStringLiteral("retries")).toInt(), 0);
    EXPECT_EQ(stats(run).value(QStringLiteral("giveUps")).toInt(), 0);
    expectValuesOfMemory(run, 2 * qx::kAreaCount);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// qx-host.exe's chart of a run on COM5, a figure per variable and final;
// and the page it draws from that run's log is the very page the Linux
// qx-host draws from it.
TEST_F(WineComPort, ChartsOfARunAreTheLinuxPages)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    startPlc(config);
    const QString vars = everyAreaFile(8, 2);
    const QString live = dir_.filePath(QStringLiteral("live.html")), log = dir_.filePath(QStringLiteral("poll.csv"));
    const HostRun run = runHost({QStringLiteral("--port"), QStringLiteral("COM5"), QStringLiteral("--vars"), vars,
                                 QStringLiteral("--timeout-ms"), QStringLiteral("2000"), QStringLiteral("--cycles"),
                                 QStringLiteral("3"), QStringLiteral("--chart"), QStringLiteral("Z:") + live,
                                 QStringLiteral("--log"), QStringLiteral("Z:") + log, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QByteArray page = contents(live);
    EXPECT_EQ(page.count("<figure class=\"trend\""), qx::kAreaCount);
    EXPECT_TRUE(page.contains("<body data-state=\"final\">"));
    EXPECT_FALSE(page.contains("http-equiv=\"refresh\""));
    EXPECT_FALSE(QFile::exists(live + QStringLiteral(".tmp")));

    const QString windowsPage = dir_.filePath(QStringLiteral("windows.html"));
    const HostRun drawn = runHost({QStringLiteral("--chart"), QStringLiteral("Z:") + windowsPage,
                                   QStringLiteral("--from-log"), QStringLiteral("Z:") + log, QStringLiteral("--vars"),
                                   vars});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err.toStdString();
    const QString linuxPage = dir_.filePath(QStringLiteral("linux.html"));
    QProcess linuxHost;
    linuxHost.start(QStringLiteral(QX_HOST_PROGRAM), {QStringLiteral("--chart"), linuxPage, QStringLiteral("--from-log"),
                                                      log, QStringLiteral("--vars"), vars.mid(2)});
    ASSERT_TRUE(linuxHost.waitForFinished(60000));
    ASSERT_EQ(linuxHost.exitCode(), 0) << linuxHost.readAllStandardError().toStdString();
    const QByteArray windows = contents(windowsPage);
    EXPECT_GT(windows.size(), 100000) << "the page holds dygraphs";
    EXPECT_TRUE(windows == contents(linuxPage)) << "qx-host.exe's page differs from the Linux qx-host's";
}

TEST_F(WineComPort, NoPortOrNoSerialDeviceExitsTwoWithOneLine)
{
    const QString file = everyAreaFile(1, 1);
    const struct {
        const char* name;
        QStringList arguments;
        const char* says;
    } cases[] = {
        {"port not mapped", {QStringLiteral("--port"), QStringLiteral("COM77"), QStringLiteral("--read"),
                             QStringLiteral("V:0")}, "cannot open COM77"},
        {"a file, not a port", {QStringLiteral("--port"), file, QStringLiteral("--read"), QStringLiteral("V:0")},
         "is not a serial device"},
        {"no port", {}, "give --port DEV for the PLC's serial port"},
        {"the Windows build has no simulated PLC", {QStringLiteral("--simulate")},
         "no simulated PLC: give the PLC's port with --port"},
    };
    for (const auto& c : cases) {
        const HostRun run = runHost(c.arguments + QStringList{QStringLiteral("--cycles"), QStringLiteral("1")});
        EXPECT_EQ(run.exitCode, 2) << "case: " << c.name;
        const QByteArray err = run.err.trimmed();
        EXPECT_TRUE(err.contains(c.says)) << "case: " << c.name << ": " << err.toStdString();
        EXPECT_FALSE(err.contains('\n')) << "case: " << c.name << ": one line: " << err.toStdString();
    }
}

// The field's lines with the Windows program: an adapter's echo read back,
// the stations found by a scan, and a serial device server over Winsock.
TEST_F(WineComPort, ReadsTheAdaptersEchoWithEcho)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    config.echo = true;
    startPlc(config);
    const HostRun run = runHost({QStringLiteral("--port"), QStringLiteral("COM5"), QStringLiteral("--vars"),
                                 everyAreaFile(8, 2), QStringLiteral("--timeout-ms"), QStringLiteral("2000"),
                                 QStringLiteral("--echo"), QStringLiteral("--cycles"), QStringLiteral("2"),
                                 QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(stats(run).value(QStringLiteral("retries")).toInt(), 0);
    expectValuesOfMemory(run, qx::kAreaCount);
}

TEST_F(WineComPort, ScanFindsTheStationsOnTheLine)
{
    qx::sim::SimConfig config;
    config.stations = {2, 5};
    startPlc(config);
    const HostRun run = runHost({QStringLiteral("--port"), QStringLiteral("COM5"), QStringLiteral("--scan"),
                                 QStringLiteral("1-6"), QStringLiteral("--timeout-ms"), QStringLiteral("300"),
                                 QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QList<int> found;
    for (const QJsonValue& hit : run.report.value(QStringLiteral("scan")).toObject().value(QStringLiteral("stations")).toArray())
        found << hit.toObject().value(QStringLiteral("station")).toInt();
    EXPECT_EQ(found, (QList<int>{2, 5})) << run.err.toStdString();
}

TEST_F(WineComPort, PollsASerialDeviceServerOverWinsock)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    simulator_ = std::make_unique<qx::sim::Simulator>(config);
    ASSERT_TRUE(qxtest::succeeded(simulator_->openTcp("127.0.0.1:0")));
    ASSERT_TRUE(qxtest::succeeded(simulator_->start()));
    const HostRun run = runHost({QStringLiteral("--port"), QString::fromStdString(simulator_->devicePath()),
                                 QStringLiteral("--vars"), everyAreaFile(8, 2), QStringLiteral("--timeout-ms"),
                                 QStringLiteral("2000"), QStringLiteral("--cycles"), QStringLiteral("2"),
                                 QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(stats(run).value(QStringLiteral("giveUps")).toInt(), 0);
    expectValuesOfMemory(run, qx::kAreaCount);
}


#ifdef QX_TMUX
// qx-host.exe's live table in a Wine console, which a tmux pane of 80x24
// shows: drawn without escape codes left as text and within the width,
// redrawn as the cycles go by, and stopped by Ctrl-C with the stop line.
// A console written to a few characters at a time would redraw only every
// few tens of seconds and leave Ctrl-C waiting for the drawing's end.
class WineConsole : public WineComPort {
protected:
    // qx-host.exe ends before COM5 is given up for the next test.
    void TearDown() override
    {
        pane_.stop();
        WineComPort::TearDown();
    }

    // The cycle count of the status line on the pane, -1 before there is one.
    static int cycles(const QStringList& lines)
    {
        static const QRegularExpression count(QStringLiteral("^cycles (\\d+) "));
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = count.match(line);
            if (match.hasMatch())
                return match.captured(1).toInt();
        }
        return -1;
    }

    const qxtest::TmuxPane pane_{QStringLiteral("qx-wine-console-%1").arg(::getpid())};
};

TEST_F(WineConsole, LiveTableRedrawsAndCtrlCStopsIt)
{
    qx::sim::SimConfig config;
    config.pattern = true;
    startPlc(config);
    pane_.start(80, 24,
                {QStringLiteral("env"), QStringLiteral("QX_WINEPREFIX=") + winePrefix(), environment("QX_WINE_RUN"),
                 environment("QX_WINE_DLL_DIRS"), QStringLiteral("wine"), environment("QX_WINDOWS_HOST"),
                 QStringLiteral("--port"), QStringLiteral("COM5"), QStringLiteral("--read"), QStringLiteral("V:0:4"),
                 QStringLiteral("--read"), QStringLiteral("M:0:8"), QStringLiteral("--timeout-ms"),
                 QStringLiteral("2000"), QStringLiteral("--interval"), QStringLiteral("50")});
    QStringList lines;
    ASSERT_TRUE(qxtest::eventually([&] { return cycles(lines = pane_.lines()) > 0 && lines.filter(QStringLiteral("M7 ")).size() == 1; },
                                   std::chrono::seconds(60)))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("polling COM5 at 9600 8N1, station 1"))) << lines.first().toStdString();
    for (const QString& line : lines) {
        EXPECT_LT(line.size(), 80) << "wider than the console: " << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("[K")) || line.contains(QLatin1String("[J"))
                     || line.contains(QLatin1String("[H")) || line.contains(QChar(0x1b)))
            << "an escape code shown as text: " << line.toStdString();
    }
    // Redrawn: a later drawing has counted more cycles. 50 ms a cycle and a
    // drawing every 100 ms or so leave this bound far away.
    const int first = cycles(lines);
    EXPECT_TRUE(qxtest::eventually([&] { return cycles(lines = pane_.lines()) > first; }, std::chrono::seconds(10)))
        << "still at cycle " << first << ":\n" << lines.join(QLatin1Char('\n')).toStdString();

    pane_.tmux({QStringLiteral("send-keys"), QStringLiteral("C-c")});
    // Its end closes the pane's terminal. (tmux is at times slow to collect
    // the program's exit status, which the stop line gives instead.)
    EXPECT_TRUE(qxtest::eventually([&] { return pane_.ended(); }, std::chrono::seconds(30)))
        << "still running after Ctrl-C:\n" << pane_.lines().join(QLatin1Char('\n')).toStdString();
    lines = pane_.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("stopped: interrupted, exit 0")).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
}
#endif

} // namespace
