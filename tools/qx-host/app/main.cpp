// qx-host: polls a QX series PLC, or the built-in simulated one, through the
// driver library, and shows the values.
#include "app/FieldRuns.h"
#include "app/TraceFile.h"
#include "app/Options.h"
#include "app/Targets.h"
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
#include "tools/common/Utf8File.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPair>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
// Whether standard output's terminal takes the live table's escape codes,
// and (on Windows) whether it is a console whose cursor can be moved.
bool g_consoleEscapes = true;
bool g_console = true;

extern "C" void requestStop(int) { g_stop.store(true); }

#ifdef Q_OS_WIN
// The console's Ctrl-C and Ctrl-Break, and its window being closed, which
// the C runtime's signals leave out: each stops the run as SIGINT does.
BOOL WINAPI consoleStop(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    g_stop.store(true);
    return TRUE;
}
#endif

void catchStopSignals()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(consoleStop, TRUE);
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
    qx::tools::writeText(stderr, "qx-host: " + utf8(message) + '\n');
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

int fail(const std::string& message, int code = kUsageError)
{
    return fail(fromUtf8(message), code);
}

Screen::Mode screenMode(const Options& options)
{
    if (options.json)
        return Screen::Mode::Json;
    // A trace on the same terminal would be drawn over by the live table.
    const bool traceOnTerminal = options.trace && options.traceFile.isEmpty() && isatty(STDERR_FILENO);
    return isatty(STDOUT_FILENO) && g_console && !traceOnTerminal ? Screen::Mode::Live : Screen::Mode::Plain;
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

// "stations 1,2,3" of the variables, or "station 2".
QString stationsText(const QList<Variable>& variables, int station)
{
    QList<int> stations;
    for (const Variable& variable : variables)
        if (!stations.contains(variable.station))
            stations.append(variable.station);
    if (stations.isEmpty())
        stations.append(station);
    std::sort(stations.begin(), stations.end());
    QStringList names;
    for (int each : stations)
        names << QString::number(each);
    return QStringLiteral("%1 %2").arg(QLatin1String(stations.size() == 1 ? "station" : "stations"),
                                       names.join(QStringLiteral(",")));
}

// What is polled, first: a simulated PLC's values look like a real one's.
QString headingText(const Options& options, const LineSettings& line, const QList<Variable>& variables, int blocks)
{
    const QString what = !options.simulate ? QStringLiteral("polling")
                         : options.unpaced ? QStringLiteral("SIMULATED PLC (unpaced)")
                                           : QStringLiteral("SIMULATED PLC");
    return QStringLiteral("%1 %2, %3: %4 in %5")
        .arg(what, lineText(line), stationsText(variables, options.poll.station),
             counted(variables.size(), "variable", "variables"), counted(blocks, "read block", "read blocks"));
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
    const qx::tools::Result<QList<Variable>> read = polledVariables(api, options, exampleVarsPath());
    if (!read)
        return fail(read.error());
    QList<Variable> variables = read.value();
    if (!options.poll.multiStation) {
        // A station column that would be ignored polls the wrong PLC's values.
        const QString stations = stationsText(variables, options.poll.station);
        if (stations != stationsText({}, options.poll.station))
            return fail(QStringLiteral("%1 names %2, but without --multi-station every line is polled on --station %3: "
                                       "add --multi-station, or make the station column agree")
                            .arg(varsPath, stations).arg(options.poll.station));
    }
    if (!options.fromLogPath.isEmpty()) {
        // The formats of --vars, when given; else those the log's values show.
        const qx::tools::Result<std::string> drawn =
            chartFromLog(options.chartPath, options.fromLogPath, options.varsPath.isEmpty() ? QList<Variable>() : variables);
        if (!drawn)
            return fail(drawn.error());
        qx::tools::writeText(stdout, drawn.value() + '\n');
        return 0;
    }
    const qx::tools::Result<Targets> checked = checkTargets(api, options, variables);
    if (!checked)
        return fail(checked.error());
    const Targets& targets = checked.value();

    const LogLayout logLayout = options.wideLog ? LogLayout::Wide : LogLayout::Long;
    CsvLog log;
    if (!options.logPath.isEmpty()) {
        const qx::tools::Status opened = log.open(utf8(options.logPath), CycleLog::header(variables, logLayout));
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
    CycleLog cycleLog(log, utf8(options.logPath), options.byteOrder,
                      options.simulate ? std::string("simulated") : utf8(line.device), logLayout);
    if (log.isOpen())
        session.addObserver(&cycleLog);
    for (const auto& write : targets.writes)
        session.addWrite(write.first, write.second);
    for (const Variable& target : targets.onceReads)
        session.addOnceRead(target);

    // The trace goes to standard error or its own file, so that standard
    // output stays the table or the JSON report.
    TraceFile trace;
    if (options.trace) {
        const qx::tools::Status opened = trace.open(options.traceFile);
        if (!opened)
            return fail(opened.error());
    }
    Screen screen(screenMode(options), TableStyle{options.byteOrder, options.addressBase, TrendText()});
    screen.useEscapes(g_consoleEscapes);
    session.addObserver(&screen);
    ChartFeed charts(ChartSettings{options.chartPath, options.line.device, lineText(line), options.ascii,
                                   options.byteOrder},
                     variables);
    if (const qx::tools::Status started = charts.start(); !started)
        return fail(started.error());
    charts.onNote = [&screen](const QString& note) { screen.note(note); };
    session.addObserver(&charts);
    screen.setTrend([&charts](int variable, int element) { return charts.trend(variable, element); });
    if (options.trace)
        loop.onExchange = [&trace, start = Clock::now()](const Exchange& exchange) {
            writeTrace(trace, exchange, start);
        };
    screen.heading(headingText(options, line, variables, blocks));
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
                                            options.byteOrder, simulator ? &simulated : nullptr)
                               : std::string());
    return charted ? outcome.exitCode : std::max(outcome.exitCode, 1);
}

#ifdef Q_OS_WIN
// Wine's console takes the virtual-terminal mode but drops the escape
// character, printing the rest of each code as text; its cursor calls work.
bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void prepareWindowsConsole()
{
    // Windows' default timer tick is 15.6 ms, several times the silence
    // between frames at 9600 baud: a 1 ms tick keeps the waits close.
    timeBeginPeriod(1);
    // Everything qx-host prints is UTF-8, which a console gets in its wide
    // form (writeText): the console's code page is left as the user had it,
    // for the programs run in it afterwards.
    // The live table is drawn with ANSI escapes, which the console takes
    // once asked to; a console that refuses (older Windows, Wine) would
    // print them as text, so the table is then drawn without them.
    // Standard output that is no console at all (Wine's terminal, which
    // drops the escape character) gets plain lines instead of a live table.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    g_console = GetConsoleMode(out, &mode) != 0;
    g_consoleEscapes = g_console && SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
                       && GetConsoleMode(out, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
                       && !underWine();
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
        qx::tools::writeText(stdout, options.helpText);
        return 0;
    case InfoRequest::Version:
        qx::tools::writeText(stdout, utf8(versionText(options)));
        return 0;
    case InfoRequest::Areas:
        qx::tools::writeText(stdout, areaMapText());
        return 0;
    case InfoRequest::Ports:
        qx::tools::writeText(stdout, utf8(portListText(listPorts())));
        return 0;
    case InfoRequest::None:
        break;
    }
    return run(options);
}
