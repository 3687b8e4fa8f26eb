// qx-host: polls a QX series PLC, or the built-in simulated one, through the
// driver library, and shows the values.
#include "AreaMap.h"
#include "ChartFeed.h"
#include "CsvLog.h"
#include "DriverApi.h"
#include "ExitStatus.h"
#include "HostLoop.h"
#include "JsonReport.h"
#include "Options.h"
#include "Screen.h"
#include "SerialTransport.h"
#include "Session.h"
#include "SimulatedPlc.h"
#include "Trace.h"
#include "Variables.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPair>
#include "Json.h"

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
    std::fprintf(stderr, "qx-host: %s\n", message.toLocal8Bit().constData());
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
    if (!target->area->isBit() && checkFormat(*target, format).isEmpty())
        target->format = format;
}

bool checkTargets(const DriverApi& api, const Options& options, Targets* out, QString* error)
{
    for (const TargetText& text : options.writes) {
        Variable target;
        QString message = checkVariable(api, text.area, text.address, text.count, options.poll.station, &target);
        if (message.isEmpty() && !target.area->writable())
            message = QStringLiteral("%1 is an input of the PLC, which its program sets: it cannot be written "
                                     "(qx-host --areas lists the writable areas)").arg(QLatin1String(target.area->name));
        if (message.isEmpty() && target.area->isBit())
            for (int value : text.values)
                if (value > 1)
                    message = QStringLiteral("a bit takes 0 or 1");
        if (!message.isEmpty()) {
            *error = QStringLiteral("--write %1:%2: %3").arg(text.area, text.address, message);
            return false;
        }
        takeFormat(options.format, &target);
        out->writes.append({target, text.values});
    }
    for (const TargetText& text : options.onceReads) {
        Variable target;
        const QString message = checkVariable(api, text.area, text.address, text.count, options.poll.station, &target);
        if (!message.isEmpty()) {
            *error = QStringLiteral("--once %1:%2: %3").arg(text.area, text.address, message);
            return false;
        }
        takeFormat(options.format, &target);
        out->onceReads.append(target);
    }
    return true;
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
    QList<Variable> variables;
    const QString varsPath = options.varsPath.isEmpty() ? exampleVarsPath() : options.varsPath;
    if (!readVariables(api, varsPath, options.poll.station, &variables, &error, options.format))
        return fail(error);
    if (!options.poll.multiStation)
        for (Variable& variable : variables)
            variable.station = options.poll.station;
    if (!options.fromLogPath.isEmpty())
        return chartFromLog(options, variables);
    Targets targets;
    if (!checkTargets(api, options, &targets, &error))
        return fail(error);

    CsvLog log;
    std::string logError;
    if (!options.logPath.isEmpty() && !log.open(options.logPath.toStdString(), &logError))
        return fail(QString::fromStdString(logError));

    LineSettings line = options.line;
    std::unique_ptr<SimulatedPlc> simulator;
    if (options.simulate) {
        const QString refusal = SimulatedPlc::refusal(options);
        if (!refusal.isEmpty())
            return fail(refusal);
        simulator = SimulatedPlc::start(options, variables, &error);
        if (!simulator)
            return fail(error, 1);
        line.device = simulator->devicePath();
        line.framingTimesOnly = true;
    }
    SerialTransport transport;
    if (!transport.open(line, &error))
        return fail(error);

    HostLoop loop(api, transport, LineTiming(line), options.poll);
    const int blocks = loop.setVariables(variables);
    Session session(loop, options, variables);
    if (log.isOpen())
        session.setLog(&log);
    for (const auto& write : targets.writes)
        session.addWrite(write.first, write.second);
    for (const Variable& target : targets.onceReads)
        session.addOnceRead(target);

    Screen screen(screenMode(options));
    ChartFeed charts(options, variables, lineText(line));
    if (!charts.start(&error))
        return fail(error);
    session.onCycleEnd = [&] {
        charts.cycle(session);
        const QString note = charts.takeNote();
        if (!note.isEmpty())
            screen.note(note);
    };
    screen.setTrend([&charts](int variable, int element) { return charts.trend(variable, element); });
    if (options.trace)
        loop.onExchange = [&screen](const Exchange& exchange) { screen.trace(traceLines(exchange)); };
    screen.note(QStringLiteral("polling %1%2: %3 in %4")
                    .arg(lineText(line), !options.simulate ? QString()
                                         : options.unpaced ? QStringLiteral(" (simulated PLC, unpaced)")
                                                           : QStringLiteral(" (simulated PLC)"))
                    .arg(counted(variables.size(), "variable", "variables"), counted(blocks, "read block", "read blocks")));
    if (options.simulate && (line.parity != 'N' || line.stopBits != 1))
        screen.note(QStringLiteral("note: a pseudo-terminal keeps no parity or stop bits; here they only make a "
                                   "character %1 bits long").arg(LineTiming(line).bitsPerCharacter()));
    const Outcome outcome = session.run(g_stop, &screen);
    if (simulator)
        simulator->stop();
    // A chart asked for and not written fails the run, however the polling went.
    const bool charted = charts.finish(session, &error);
    if (!charted)
        screen.note(QStringLiteral("qx-host: %1").arg(error));
    screen.finish(session, outcome,
                  options.json ? jsonReport(session, outcome, line, simulator ? simulator->counts() : JsonObject())
                               : QByteArray());
    return charted ? outcome.exitCode : std::max(outcome.exitCode, 1);
}

#ifdef Q_OS_WIN
void prepareWindowsConsole()
{
    // Windows' default timer tick is 15.6 ms, several times the silence
    // between frames at 9600 baud: a 1 ms tick keeps the waits close.
    timeBeginPeriod(1);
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
    Options options;
    QString error;
    QString help;
    if (!parseOptions(QCoreApplication::arguments(), &options, &error, &help))
        return fail(error);
    switch (options.info) {
    case InfoRequest::Help:
        std::fputs(help.toLocal8Bit().constData(), stdout);
        return 0;
    case InfoRequest::Version:
        std::fputs(versionText(options).toLocal8Bit().constData(), stdout);
        return 0;
    case InfoRequest::Areas:
        std::fputs(areaMapText().c_str(), stdout);
        return 0;
    case InfoRequest::None:
        break;
    }
    return run(options);
}
