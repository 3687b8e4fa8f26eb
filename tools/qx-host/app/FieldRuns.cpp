/*
 * Runs the two kinds of station scan and reports them as notes on the screen and, on request, as
 * JSON on standard output. runScan() scans once over a transport at the given settings, while
 * runLineScan() opens the serial port anew for each common setting until one brings an answer.
 * Both go through scanStations(), which builds a fresh HostLoop for each scan. The stop flag is
 * handed down to the loop and the scan, and the exit code is 0 when something was found and 1
 * otherwise.
 */
#include "app/FieldRuns.h"
#include "app/TraceFile.h"

#include "exchange/HostLoop.h"
#include "exchange/Utf8.h"
#include "report/ScanReport.h"
#include "report/Screen.h"
#include "report/Trace.h"
#include "tools/common/Utf8File.h"

#include <cmath>

namespace qx::host {

namespace {

Screen::Mode textMode(const Options& options)
{
    return options.json ? Screen::Mode::Json : Screen::Mode::Plain;
}

// One scan of the stations over `line`, told to `screen` as it goes.
ScanResult scanStations(const Options& options, const DriverApi& api, Transport& line, LineSettings settings,
                        const std::atomic<bool>& stop, Screen& screen)
{
    // Zero means that no timeout was chosen, so one is worked out from the line's speed.
    // `settings` is a copy, so the computed value doesn't carry over to the next scan.
    if (settings.timeoutMs == 0)
        settings.timeoutMs = scanTimeoutMs(settings);
    PollSettings poll = scanPollSettings();
    // The polling rules are the scan's own; only the adapter's echo is taken from the user's
    // options.
    poll.adapterEcho = options.poll.adapterEcho;
    HostLoop loop(api, line, LineTiming(settings), poll);
    loop.setStopFlag(&stop);
    TraceFile trace;
    // A trace file that can't be opened doesn't end the scan; it only leads to a note.
    if (options.trace && !trace.open(options.traceFile))
        screen.note(QStringLiteral("--trace-file %1: cannot write it; the trace goes to standard error").arg(options.traceFile));
    // The callback holds `trace` by reference, so `trace` must live until scan.run() has returned.
    // `start` is set once, when the callback is made, and is passed along with each exchange.
    if (options.trace)
        loop.onExchange = [&trace, start = std::chrono::steady_clock::now()](const Exchange& exchange) {
            writeTrace(trace, exchange, start);
        };
    loop.setVariables({});
    StationScan scan(loop, options.scanRange);
    ScanResult result = scan.run(stop, [&screen](const ScanHit& hit) { screen.note(scanHitLine(hit)); });
    // Reports the timeout that was really used, including a computed one.
    result.timeoutMs = settings.timeoutMs;
    return result;
}

} // namespace

int scanTimeoutMs(const LineSettings& line)
{
    const LineTiming timing(line);
    const auto reply = timing.transmissionTime(kScanReplyLength) + timing.frameSilence();
    // The time for the reply and the silence after it is rounded up to whole milliseconds, 12.3 to
    // 13, so that the wait isn't cut short; the turnaround allowance is added on top.
    return static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(reply).count())) + kScanTurnaroundMs;
}

// Makes 8 x 3 x 2 = 48 settings. The order is the order of trial, and runLineScan() stops at the
// first hit: 9600 E 1 comes first, then 9600 E 2, then 9600 N 1.
std::vector<qx::tools::LineSettings> commonLineSettings()
{
    std::vector<qx::tools::LineSettings> out;
    for (int baud : {9600, 19200, 38400, 57600, 115200, 4800, 2400, 1200})
        for (char parity : {'E', 'N', 'O'})
            for (int stopBits : {1, 2})
                out.push_back(qx::tools::LineSettings{baud, parity, stopBits});
    return out;
}

int runScan(const Options& options, const DriverApi& api, Transport& line, const LineSettings& settings,
            const std::atomic<bool>& stop)
{
    Screen screen(textMode(options), TableStyle{options.byteOrder, options.addressBase, TrendText()});
    screen.note(QStringLiteral("scanning stations %1-%2 on %3 at %4")
                    .arg(options.scanRange.first).arg(options.scanRange.last)
                    .arg(settings.device, fromUtf8(settings.text())));
    for (const QString& note : line.openingNotes())
        screen.note(note);
    const ScanResult result = scanStations(options, api, line, settings, stop, screen);
    const int exitCode = result.found() ? 0 : 1;
    screen.note(scanSummary(result));
    if (options.json)
        qx::tools::writeText(stdout, scanJson(result, utf8(settings.device), settings, exitCode));
    return exitCode;
}

int runLineScan(const Options& options, const DriverApi& api, SerialTransport& port, const LineSettings& settings,
                const std::atomic<bool>& stop)
{
    Screen screen(textMode(options), TableStyle{options.byteOrder, options.addressBase, TrendText()});
    screen.note(QStringLiteral("scanning stations %1-%2 on %3 at each common line setting")
                    .arg(options.scanRange.first).arg(options.scanRange.last).arg(settings.device));
    const Clock::time_point start = Clock::now();
    std::vector<LineTry> tried;
    for (const qx::tools::LineSettings& common : commonLineSettings()) {
        // Checked before each setting, so a stop request doesn't open the port again.
        if (stop.load())
            break;
        LineSettings trial = settings;
        // Only the base part, with speed, parity and stop bits, is replaced; what the derived
        // settings add, such as the device, stays as the user gave it.
        static_cast<qx::tools::LineSettings&>(trial) = common;
        LineTry attempt{common, std::string(), ScanResult()};
        if (const qx::tools::Status opened = port.open(trial); !opened) {
            // A setting the port refuses is recorded with its reason and an empty result, and the
            // search goes on.
            attempt.refusal = opened.error();
        } else {
            attempt.result = scanStations(options, api, port, trial, stop, screen);
        }
        tried.push_back(attempt);
        screen.note(lineTryLine(attempt));
        if (attempt.result.found())
            break;
    }
    // Looking at the last try is enough because the loop ends at the first hit. The list is empty
    // if the stop came before the first setting, and back() must not be called then.
    const bool found = !tried.empty() && tried.back().result.found();
    const int exitCode = found ? 0 : 1;
    if (found) {
        const LineTry& hit = tried.back();
        int station = 0;
        // Takes the first hit whose answer is not ScanAnswer::Something; the test for 0 keeps
        // later hits from replacing it.
        for (const ScanHit& answer : hit.result.hits)
            if (station == 0 && answer.answer != ScanAnswer::Something)
                station = answer.station;
        screen.note(QStringLiteral("found: station %1 at %2; poll it with: %3")
                        .arg(station)
                        .arg(fromUtf8(hit.line.text()),
                             fromUtf8(pasteOptions(hit.line, station))));
    } else {
        screen.note(QStringLiteral("no station answered at any common setting: check the wiring (A/B swapped?), "
                                   "the adapter's RS-485 direction (--rs485 or --rts-toggle) and --echo"));
    }
    if (options.json)
        qx::tools::writeText(stdout, lineScanJson(tried, utf8(settings.device),
                                                  std::chrono::duration<double>(Clock::now() - start).count(),
                                                  exitCode));
    return exitCode;
}

} // namespace qx::host
