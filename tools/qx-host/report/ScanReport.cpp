/*
 * Words the results of station scans, as lines for the console and as JSON. One scan goes through
 * scanSummary() or scanJson(); a search over several line settings goes through lineTryLine() for
 * each try and lineScanJson() for all of them. Text and JSON rest on one rule: a station is
 * present when it answered properly or with an exception, while a hit that is merely "something"
 * doesn't count. The functions keep no state and can be called in any order.
 */
#include "report/ScanReport.h"

#include "exchange/Utf8.h"

#include <nlohmann/json.hpp>

namespace qx::host {

namespace {

using nlohmann::json;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const char* answerName(ScanAnswer answer)
{
    switch (answer) {
    case ScanAnswer::Answers: return "answers";
    case ScanAnswer::Exception: return "exception";
    case ScanAnswer::Something: return "something answers";
    }
    // Reached only by a value outside the enum, as the switch returns for each named one.
    return "answers";
}

int presentCount(const ScanResult& result)
{
    int present = 0;
    // The comparison adds 1 or 0: hits of answers, exception and something give 2.
    for (const ScanHit& hit : result.hits)
        present += hit.answer != ScanAnswer::Something;
    return present;
}

// The first station that answered with a sound frame, or 0.
int firstPresent(const ScanResult& result)
{
    // First in the order of the hits, which is the lowest station only if the scan listed them
    // that way.
    for (const ScanHit& hit : result.hits)
        if (hit.answer != ScanAnswer::Something)
            return hit.station;
    return 0;
}

json hitJson(const ScanHit& hit)
{
    json entry{{"station", hit.station}, {"answer", answerName(hit.answer)},
               {"responseMs", milliseconds(hit.responseTime)}};
    // A plain answer has no cause, so the key is left out; a consumer must test for it.
    if (hit.answer != ScanAnswer::Answers)
        entry["cause"] = causeText(hit.cause);
    return entry;
}

json resultJson(const ScanResult& result)
{
    json stations = json::array();
    for (const ScanHit& hit : result.hits)
        stations.push_back(hitJson(hit));
    // The counts of a scan stopped early are partial: "asked" can then be less than the range from
    // "first" to "last" holds.
    return json{{"first", result.range.first}, {"last", result.range.last}, {"asked", result.asked},
                {"seconds", seconds(result.elapsed)}, {"timeoutMs", result.timeoutMs}, {"stopped", result.stopped}, {"stations", stations}};
}

json lineJson(const std::string& device, const qx::tools::LineSettings& line)
{
    // A string of one character, since json would write a char as its number.
    return json{{"device", device}, {"baud", line.baud}, {"parity", std::string(1, line.parity)},
                {"stopBits", line.stopBits}};
}

} // namespace

QString scanHitLine(const ScanHit& hit)
{
    // One decimal: 12.34 ms shows as 12.3.
    const QString time = QString::number(milliseconds(hit.responseTime), 'f', 1);
    switch (hit.answer) {
    case ScanAnswer::Answers: return QStringLiteral("station %1: answers in %2 ms").arg(hit.station).arg(time);
    case ScanAnswer::Exception:
        // Time and cause go in through a single arg() call, which fills both places in one pass,
        // so a percent sign with a digit in the cause can't be taken for a place to fill.
        return QStringLiteral("station %1: answers in %2 ms, with %3 (present)")
            .arg(hit.station).arg(time, fromUtf8(causeText(hit.cause)));
    case ScanAnswer::Something:
        return QStringLiteral("station %1: something answers in %2 ms (%3): a device at other line settings, or two "
                              "stations at one address").arg(hit.station).arg(time, fromUtf8(causeText(hit.cause)));
    }
    // For a value outside the enum the line is empty.
    return QString();
}

QString scanSummary(const ScanResult& result)
{
    const int present = presentCount(result);
    QString found;
    for (const ScanHit& hit : result.hits)
        if (hit.answer != ScanAnswer::Something)
            found += (found.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(hit.station);
    // For stations 1 to 10 with 3 and 7 present, all asked in 1.24 s: "stations 1-10: 2 answer (3,
    // 7); 10 asked in 1.2 s". A single one reads "1 answers (3)".
    return QStringLiteral("stations %1-%2: %3; %4 asked in %5 s%6")
        .arg(result.range.first).arg(result.range.last)
        .arg(present == 0 ? QStringLiteral("none answers") : QStringLiteral("%1 answer%2 (%3)").arg(present)
                                                                 .arg(present == 1 ? QStringLiteral("s") : QString(), found))
        .arg(result.asked).arg(seconds(result.elapsed), 0, 'f', 1)
        .arg(result.stopped ? QStringLiteral(", stopped early") : QString());
}

QString lineTryLine(const LineTry& attempt)
{
    const QString line = fromUtf8(attempt.line.text());
    // Refused settings were never polled, so the result holds nothing to tell and is not looked
    // at.
    if (!attempt.refusal.empty())
        return QStringLiteral("%1: not tried, %2").arg(line, fromUtf8(attempt.refusal));
    const ScanResult& result = attempt.result;
    const int present = presentCount(result);
    const int something = static_cast<int>(result.hits.size()) - present;
    // A present station outranks garbled answers, and only the first one is named. The front hit
    // is read only when nothing is present and something is above 0, so the list has an entry and
    // its first hit is a garbled one.
    QString what = present > 0 ? QStringLiteral("station %1 answers").arg(firstPresent(result))
                   : something > 0 ? QStringLiteral("something answers (%1), garbled").arg(
                                         fromUtf8(causeText(result.hits.front().cause)))
                                   : QStringLiteral("nothing answers");
    return QStringLiteral("%1: %2, %3 asked in %4 s").arg(line, what).arg(result.asked)
        .arg(seconds(result.elapsed), 0, 'f', 1);
}

// Gives the settings as options for the command line, for example "--baud 9600 --parity E
// --stop-bits 1 --station 5".
std::string pasteOptions(const qx::tools::LineSettings& line, int station)
{
    return "--baud " + std::to_string(line.baud) + " --parity " + std::string(1, line.parity) + " --stop-bits "
           + std::to_string(line.stopBits) + " --station " + std::to_string(station);
}

std::string scanJson(const ScanResult& result, const std::string& device, const qx::tools::LineSettings& line,
                     int exitCode)
{
    // The doubled braces around "code" matter: a list of pairs becomes an object, while a lone
    // pair of braces would make the array ["code", 0].
    const json report{{"scan", resultJson(result)}, {"line", lineJson(device, line)}, {"exit", {{"code", exitCode}}}};
    return report.dump(2) + "\n";
}

std::string lineScanJson(const std::vector<LineTry>& tried, const std::string& device, double totalSeconds,
                         int exitCode)
{
    json attempts = json::array();
    // Stays null when no settings found a station, so the key is there in either case.
    json found = nullptr;
    for (const LineTry& attempt : tried) {
        json entry = lineJson(device, attempt.line);
        // The device is the same for all tries, so it is dropped from each; only "found" carries
        // it.
        entry.erase("device");
        // An entry has either "refused" or "scan", never both.
        if (!attempt.refusal.empty())
            entry["refused"] = attempt.refusal;
        else
            entry["scan"] = resultJson(attempt.result);
        attempts.push_back(entry);
        // The refusal is tested first, so the result of a try that never ran isn't consulted. A
        // later match would replace an earlier one.
        if (attempt.refusal.empty() && attempt.result.found()) {
            found = lineJson(device, attempt.line);
            found["station"] = firstPresent(attempt.result);
            found["options"] = pasteOptions(attempt.line, firstPresent(attempt.result));
        }
    }
    const json report{{"lineScan", {{"tried", attempts}, {"found", found}, {"seconds", totalSeconds}}},
                      {"exit", {{"code", exitCode}}}};
    return report.dump(2) + "\n";
}

} // namespace qx::host
