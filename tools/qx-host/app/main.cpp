// qx-host: polls a QX series PLC, or the built-in simulated one, through the
// driver library, and shows the values.
#include "app/FieldRuns.h"
#include "app/Options.h"
#include "app/SimulatedPlc.h"
#include "exchange/DriverApi.h"
#include "exchange/HostLoop.h"
#include "exchange/Utf8.h"
#include "exchange/Variables.h"
#include "ledger/ExitStatus.h"
#include "ledger/Ledger.h"
#include "line/PortList.h"
#include "line/SerialTransport.h"
#include "line/TcpTransport.h"
#include "report/AreaMap.h"
#include "report/ChartFeed.h"
#include "report/CsvLog.h"
#include "report/CycleLog.h"
#include "report/JsonReport.h"
#include "report/Screen.h"
#include "report/Trace.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPair>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

using namespace qx::host;

constexpr int kUsageError = kExitUsage;

std::atomic<bool> g_stop{false};

extern "C" void requestStop(int) { g_stop.store(true); }

void catchStopSignals()
{
#ifdef Q_OS_WIN
    // The console's Ctrl-C arrives as SIGINT, its Ctrl-Break as SIGBREAK.
    std::signal(SIGINT, requestStop);
    std::signal(SIGBREAK, requestStop);
    std::signal(SIGTERM, requestStop);
#else
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

int fail(const QString& message, int code = kUsageError)
{
    std::fprintf(stderr, "qx-host: %s\n", message.toUtf8().constData());
    return code;
}

QString exampleVarsPath()
{
    // Beside the program (the build tree), where the packages install it,
    // else the source tree's.
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    for (const QString& candidate : {QStringLiteral("example-vars.csv"), QStringLiteral(QX_HOST_EXAMPLE_VARS_INSTALLED)}) {
        if (QFileInfo(folder + candidate).exists())
            return folder + candidate;
    }
    return QStringLiteral(QX_HOST_EXAMPLE_VARS);
}

// The --write and --once targets, checked with the driver before anything starts.
struct Targets {
    QList<QPair<Variable, QVector<int>>> writes;
    QList<Variable> onceReads;
};

// A --write or --once target shows its values in --format where that suits
// it (a word area; an even count for the two-word formats), else as words.
void takeFormat(ValueFormat format, Variable* target)
{
    if (!target->area->isBit() && checkFormat(*target, format))
        target->format = format;
}

// Why `target` can't take the values of a --write; empty when it can.
QString writeRefusal(const Variable& target, const QVector<int>& values)
{
    if (!target.area->writable())
        return QStringLiteral("%1 is an input of the PLC, which its program sets: it cannot be written "
                              "(qx-host --areas lists the writable areas)").arg(QLatin1String(target.area->name));
    for (int value : values)
        if (target.area->isBit() && value > 1)
            return QStringLiteral("a bit takes 0 or 1");
    return QString();
}

// The target of `text`, checked, or "--write V:1: why" ("--once ...").
qx::tools::Result<Variable> checkTarget(const DriverApi& api, const Options& options, const char* option,
                                        const TargetText& text)
{
    const qx::tools::Result<Variable> target =
        checkVariable(api, text.area, text.address, text.count, options.poll.station);
    QString why = target ? QString() : fromUtf8(target.error());
    if (target && !text.values.isEmpty())
        why = writeRefusal(target.value(), text.values);
    if (!why.isEmpty())
        return qx::tools::failure(
            utf8(QStringLiteral("%1 %2:%3: %4").arg(QLatin1String(option), text.area, text.address, why)));
    Variable checked = target.value();
    takeFormat(options.format, &checked);
    return checked;
}

qx::tools::Result<Targets> checkTargets(const DriverApi& api, const Options& options)
{
    Targets out;
    for (const TargetText& text : options.writes) {
        const qx::tools::Result<Variable> target = checkTarget(api, options, "--write", text);
        if (!target)
            return qx::tools::failure(target.error());
        out.writes.append({target.value(), text.values});
    }
    for (const TargetText& text : options.onceReads) {
        const qx::tools::Result<Variable> target = checkTarget(api, options, "--once", text);
        if (!target)
            return qx::tools::failure(target.error());
        out.onceReads.append(target.value());
    }
    return out;
}

int fail(const std::string& message, int code = kUsageError)
{
    return fail(fromUtf8(message), code);
}

Screen::Mode screenMode(const Options& options)
{
    if (options.json)
        return Screen::Mode::Json;
    return isatty(STDOUT_FILENO) && !options.trace ? Screen::Mode::Live : Screen::Mode::Plain;
}

// "1 variable", "3 variables".
QString counted(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString lineText(const LineSettings& line)
{
    return QStringLiteral("%1 at %2 8%3%4").arg(line.device).arg(line.baud).arg(QLatin1Char(line.parity)).arg(line.stopBits);
}

// The version, and the driver file a run would load, with whether it is there.
QString versionText(const Options& options)
{
    const QString driver = options.driverPath.isEmpty() ? defaultDriverPath() : options.driverPath;
    return QStringLiteral("qx-host %1\ndriver %2%3\n").arg(QStringLiteral(QX_HOST_VERSION), driver,
                                                          QFileInfo(driver).exists() ? QString()
                                                                                     : QStringLiteral(" (missing)"));
}

int run(const Options& options)
{
    // Ctrl-C and SIGTERM end the polling with the final table or report.
    catchStopSignals();
    QString error;
    const auto driver = DriverLibrary::load(options.driverPath.isEmpty() ? defaultDriverPath() : options.driverPath, &error);
    if (!driver)
        return fail(error);
    const DriverApi& api = driver->api();
    const QString varsPath = options.varsPath.isEmpty() ? exampleVarsPath() : options.varsPath;
    const qx::tools::Result<QList<Variable>> read = readVariables(api, varsPath, options.poll.station, options.format);
    if (!read)
        return fail(read.error());
    QList<Variable> variables = read.value();
    if (!options.poll.multiStation)
        for (Variable& variable : variables)
            variable.station = options.poll.station;
    if (!options.fromLogPath.isEmpty()) {
        // The formats of --vars, when given; else those the log's values show.
        const qx::tools::Result<std::string> drawn =
            chartFromLog(options.chartPath, options.fromLogPath, options.varsPath.isEmpty() ? QList<Variable>() : variables);
        if (!drawn)
            return fail(drawn.error());
        std::printf("%s\n", drawn.value().c_str());
        return 0;
    }
    const qx::tools::Result<Targets> checked = checkTargets(api, options);
    if (!checked)
        return fail(checked.error());
    const Targets& targets = checked.value();

    CsvLog log;
    if (!options.logPath.isEmpty()) {
        const qx::tools::Status opened = log.open(utf8(options.logPath));
        if (!opened)
            return fail(opened.error());
    }

    LineSettings line = options.line;
    std::unique_ptr<SimulatedPlc> simulator;
    if (options.simulate) {
        if (const qx::tools::Status served = SimulatedPlc::canServe(options); !served)
            return fail(served.error());
        qx::tools::Result<std::unique_ptr<SimulatedPlc>> started = SimulatedPlc::start(options, variables);
        if (!started)
            return fail(started.error(), 1);
        simulator = std::move(started).value();
        line.device = simulator->devicePath();
        line.framingTimesOnly = true;
    }
    // A serial port, or a serial device server carrying the same frames over TCP.
    SerialTransport serial;
    TcpTransport server;
    const bool overTcp = isTcpAddress(line.device);
    Transport& transport = overTcp ? static_cast<Transport&>(server) : serial;
    if (const qx::tools::Status opened = overTcp ? server.open(line.device, options.reconnect) : serial.open(line);
        !opened)
        return fail(opened.error());
    if (options.scanLine)
        return runLineScan(options, api, serial, line, g_stop);
    if (options.scan)
        return runScan(options, api, transport, line, g_stop);

    HostLoop loop(api, transport, LineTiming(line), options.poll);
    Ledger ledger;
    loop.addObserver(&ledger);
    const int blocks = loop.setVariables(variables);
    Session session(loop, ledger, options.run, variables);
    CycleLog cycleLog(log, utf8(options.logPath), options.wordOrder);
    if (log.isOpen())
        session.addObserver(&cycleLog);
    for (const auto& write : targets.writes)
        session.addWrite(write.first, write.second);
    for (const Variable& target : targets.onceReads)
        session.addOnceRead(target);

    Screen screen(screenMode(options), options.wordOrder);
    session.addObserver(&screen);
    ChartFeed charts(ChartSettings{options.chartPath, options.line.device, lineText(line), options.ascii,
                                   options.wordOrder},
                     variables);
    if (const qx::tools::Status started = charts.start(); !started)
        return fail(started.error());
    charts.onNote = [&screen](const QString& note) { screen.note(note); };
    session.addObserver(&charts);
    screen.setTrend([&charts](int variable, int element) { return charts.trend(variable, element); });
    if (options.trace)
        loop.onExchange = [&screen](const Exchange& exchange) { screen.trace(traceLines(exchange)); };
    screen.note(QStringLiteral("polling %1%2: %3 in %4")
                    .arg(lineText(line), !options.simulate ? QString()
                                         : options.unpaced ? QStringLiteral(" (simulated PLC, unpaced)")
                                                           : QStringLiteral(" (simulated PLC)"))
                    .arg(counted(variables.size(), "variable", "variables"), counted(blocks, "read block", "read blocks")));
    for (const QString& note : transport.openingNotes())
        screen.note(note);
    if (options.simulate && (line.parity != 'N' || line.stopBits != 1))
        screen.note(QStringLiteral("note: a pseudo-terminal keeps no parity or stop bits; here they only make a "
                                   "character %1 bits long").arg(LineTiming(line).bitsPerCharacter()));
    const Outcome outcome = session.run(g_stop);
    if (simulator)
        simulator->stop();
    // A chart asked for and not written fails the run, however the polling went.
    const qx::tools::Status charted = charts.finish(session);
    if (!charted)
        screen.note(QStringLiteral("qx-host: %1").arg(fromUtf8(charted.error())));
    const SimulatorCounts simulated = simulator ? simulator->counts() : SimulatorCounts();
    screen.finish(session, outcome,
                  options.json ? jsonReport(session, outcome, ReportedLine{utf8(line.device), line},
                                            options.wordOrder, simulator ? &simulated : nullptr)
                               : std::string());
    return charted ? outcome.exitCode : std::max(outcome.exitCode, 1);
}

#ifdef Q_OS_WIN
void prepareWindowsConsole()
{
    // Windows' default timer tick is 15.6 ms, several times the silence
    // between frames at 9600 baud: a 1 ms tick keeps the waits close.
    timeBeginPeriod(1);
    // Everything qx-host prints is UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    // The live table is drawn with ANSI escapes, which the console takes
    // once asked to.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode))
        SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef Q_OS_LINUX
    // The silence before each request is a few hundred microseconds at high
    // baud rates; the default timer slack would stretch every such wait by
    // up to 50 us. One microsecond keeps the line's pace.
    prctl(PR_SET_TIMERSLACK, 1000UL);
#endif
#ifdef Q_OS_WIN
    prepareWindowsConsole();
#endif
    QCoreApplication app(argc, argv);
    const qx::tools::Result<Options> parsed = parseOptions(QCoreApplication::arguments());
    if (!parsed)
        return fail(parsed.error());
    const Options& options = parsed.value();
    switch (options.info) {
    case InfoRequest::Help:
        std::fputs(options.helpText.c_str(), stdout);
        return 0;
    case InfoRequest::Version:
        std::fputs(versionText(options).toUtf8().constData(), stdout);
        return 0;
    case InfoRequest::Areas:
        std::fputs(areaMapText().c_str(), stdout);
        return 0;
    case InfoRequest::Ports:
        std::fputs(portListText(listPorts()).toLocal8Bit().constData(), stdout);
        return 0;
    case InfoRequest::None:
        break;
    }
    return run(options);
}
