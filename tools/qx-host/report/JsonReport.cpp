/*
 * Builds the final report of a run as one JSON tree from the session, its ledger and the outcome,
 * and dumps it as text. Small helpers each make one part, and jsonReport() puts them together.
 * Polled variables, writes and one-shot reads share the same value and format helpers, so a
 * consumer can read them alike. Nothing is kept between calls, but ages and recent rates are
 * measured against the clock at the time of the call.
 */
#include "report/JsonReport.h"

#include "exchange/Utf8.h"
#include "report/TimeText.h"
#include "report/VariableView.h"

#include <nlohmann/json.hpp>

namespace qx::host {

namespace {

using nlohmann::json;

// Keeps the fraction: 1500 ms gives 1.5.
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double milliseconds(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

json target(const Variable& variable)
{
    return json{{"area", variable.area->name},
                {"address", variable.address},
                {"count", variable.count},
                {"station", variable.station}};
}

// A number, whole ones exactly, or the text of a value that is none (hex,
// bin, a string, a float's NaN).
json shownValue(const ShownValue& value)
{
    // Whole numbers are tried first because a double holds them exactly only up to 2^53; a larger
    // 64-bit value passed through it could change its last digits.
    if (value.whole)
        return json(*value.whole);
    if (value.unsignedWhole)
        return json(*value.unsignedWhole);
    return value.isNumber ? json(value.number) : json(value.text);
}

std::string formatOf(const Variable& variable)
{
    // A bit area has no use for the variable's word format, so the report names "bit" whatever
    // that format is set to.
    return variable.area->isBit() ? "bit" : formatName(variable.format);
}

// A write's or one-shot read's values in the target's format, with the
// 16-bit words in "raw" as for the polled variables.
json jobs(const QList<Job>& list, ByteOrder order)
{
    // Made an array explicitly: a default json is null, and an empty list has to come out as [].
    json out = json::array();
    for (const Job& job : list) {
        json entry = target(job.target);
        json raw = json::array();
        // The job holds its words as int; the cast reports the 16 bits as unsigned, so -1 appears
        // as 65535.
        for (int value : job.values)
            raw.push_back(static_cast<std::uint16_t>(value));
        json values = json::array();
        for (const ShownValue& value : shownWords(job.target, job.values, order))
            values.push_back(shownValue(value));
        entry["format"] = formatOf(job.target);
        entry["values"] = values;
        entry["raw"] = raw;
        entry["status"] = statusName(job.status);
        out.push_back(entry);
    }
    return out;
}

// Give-ups per ErrorCode, keyed by the code's number.
json codeCounts(const QMap<int, qint64>& counts)
{
    // An explicit object, so that a run without give-ups shows {} and not null. The keys are text
    // and sort as text: "10" comes before "2".
    json out = json::object();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        out[std::to_string(it.key())] = it.value();
    return out;
}

// Min/avg/max response times, keyed by station.
json responseTimes(const LinkFigures& figures)
{
    // A station without recorded times has no entry, so a consumer must not expect one for each
    // station polled.
    json out = json::object();
    for (const auto& entry : figures.responseTimes())
        out[std::to_string(entry.first)] = json{{"min", milliseconds(entry.second.min)},
                                                {"avg", milliseconds(entry.second.average())},
                                                {"max", milliseconds(entry.second.max)},
                                                {"count", entry.second.count}};
    return out;
}

json recentErrors(const LinkFigures& figures)
{
    json out = json::array();
    // Failures that a retry may still have mended are told from final ones by "givenUp".
    for (const ErrorEvent& event : figures.recentErrors())
        out.push_back(json{{"time", isoLocalTime(event.when)},
                           {"station", event.station},
                           {"request", event.request},
                           {"cause", event.cause},
                           {"givenUp", event.givenUp}});
    return out;
}

json recentRates(const LinkFigures& figures)
{
    // Covers only the ledger's recent window, whose length goes out as "seconds"; the rate over
    // the whole run is worked out in statistics().
    const RecentRates recent = figures.recent(Clock::now());
    return json{{"seconds", recent.seconds},
                {"exchanges", recent.exchanges},
                {"failed", recent.failed},
                {"exchangesPerSecond", recent.perSecond()}};
}

json variableEntry(const Session& session, int index, ByteOrder order)
{
    // The same index picks the variable and its freshness, so the session's list and the ledger
    // must keep the same order.
    const Variable& variable = session.variables().at(index);
    json entry = target(variable);
    const VariableFreshness freshness = session.ledger().freshness(index);
    // Filled even for a variable never read; the choice between these values and null is made
    // further down, once the freshness is looked at.
    json values = json::array();
    for (const ShownValue& value : shownValues(session.loop(), variable, order))
        values.push_back(shownValue(value));
    json raw = json::array();
    for (std::uint16_t word : rawValues(session.loop(), variable))
        raw.push_back(word);
    entry["format"] = formatOf(variable);
    entry["function"] = variable.area->readFunction;
    entry["modbusAddress"] = variable.area->modbusBase + variable.address;
    // A variable never read has no values: the zeros of the driver's cache
    // would read as a reading to a consumer that ignores the status.
    const bool read = freshness.status != Freshness::NeverRead;
    // A default json is null, so the key stays in the entry and only its value is missing.
    entry["values"] = read ? values : json();
    entry["raw"] = read ? raw : json();
    entry["status"] = freshnessName(freshness.status);
    entry["lastError"] = freshness.lastError;
    // A negative age means there is no good read to count from, and is reported as null so that it
    // can't be taken for a time.
    const qint64 age = ageMs(freshness, Clock::now());
    entry["ageMs"] = age < 0 ? json() : json(age);
    return entry;
}

json statistics(const Ledger& ledger, Clock::duration elapsed, const ProcessUsage& usage)
{
    const Statistics& s = ledger.statistics();
    // With no time elapsed the overall rate is given as 0 instead of dividing by zero; 50
    // exchanges in 20 s give 2.5. The last cycle's time goes out in milliseconds, so 0.25 s
    // appears as 250.
    const double total = seconds(elapsed);
    return json{
        {"cycles", s.cycles},
        {"exchanges", s.exchanges},
        {"goodReplies", s.goodReplies},
        {"retries", s.retries},
        {"foreignFrames", s.foreignFrames},
        {"giveUps", s.giveUps},
        {"giveUpsByCode", codeCounts(s.giveUpsByCode)},
        {"reports", json{{"done", s.reportsDone}, {"givenUp", s.reportsGivenUp}}},
        {"lastErrorCode", s.lastErrorCode},
        {"lastError", s.lastError.empty() ? std::string("none") : s.lastError},
        {"lastCycleMs", seconds(s.lastCycleTime) * 1000.0},
        {"elapsedSeconds", total},
        {"cpuSeconds", usage.cpuSeconds},
        {"wakeUps", usage.wakeUps},
        {"exchangesPerSecond", total > 0 ? static_cast<double>(s.exchanges) / total : 0.0},
        {"recent", recentRates(ledger.figures())},
        {"responseMs", responseTimes(ledger.figures())},
    };
}

json simulatorEntry(const SimulatorCounts& counts)
{
    json out{{"requests", counts.requests}, {"replies", counts.replies}, {"badFrames", counts.badFrames}};
    // Walks the table of known faults, not the counts, so that a fault never injected is still
    // listed, with 0. The counters and the faults share one object, so a fault's key must differ
    // from "requests", "replies" and "badFrames".
    for (const qx::tools::FaultName& fault : qx::tools::kFaultNames) {
        const auto it = counts.faults.find(fault.kind);
        out[fault.key] = it == counts.faults.end() ? 0 : it->second;
    }
    return out;
}

} // namespace

std::string jsonReport(const Session& session, const Outcome& outcome, const ReportedLine& line, ByteOrder order,
                       const SimulatorCounts* simulator)
{
    json variables = json::array();
    // Entries follow the session's order of variables; only the keys inside an object are sorted.
    for (int i = 0; i < session.variables().size(); ++i)
        variables.push_back(variableEntry(session, i, order));
    // Parity is turned into a one-character string because json would store a plain char as a
    // number. The outcome's texts are QStrings and go through utf8() first.
    json report{
        {"exit", json{{"code", outcome.exitCode}, {"reason", utf8(outcome.reason)}, {"failed", utf8(outcome.failed)}}},
        {"line", json{{"device", line.device},
                      {"baud", line.settings.baud},
                      {"parity", std::string(1, line.settings.parity)},
                      {"stopBits", line.settings.stopBits},
                      {"simulated", simulator != nullptr}}},
        {"byteOrder", byteOrderName(order)},
        {"statistics", statistics(session.ledger(), session.elapsed(), session.usage())},
        {"recentErrors", recentErrors(session.ledger().figures())},
        {"variables", variables},
        {"writes", jobs(session.writes(), order)},
        {"once", jobs(session.onceReads(), order)},
    };
    // Without a simulator the key is absent, not null; "simulated" under "line" tells the two
    // cases apart.
    if (simulator)
        report["simulator"] = simulatorEntry(*simulator);
    // Text that is no UTF-8 (a device's name in another encoding) is
    // replaced, not thrown on.
    return report.dump(4, ' ', false, json::error_handler_t::replace) + '\n';
}

} // namespace qx::host
