/*
 * Turns a session into one JSON document: jsonReport() gathers the objects that the helpers build
 * and serialises them once, at the end. The helpers only read the session. Polled variables and
 * jobs both start from target() and send their values through shownValue(), so the two kinds of
 * entry use the same keys for the same things. Ages and recent rates are taken against the clock
 * at the moment of the call, so two reports of one session can differ.
 */
#include "JsonReport.h"

#include "TimeText.h"
#include "Trace.h"
#include "VariableView.h"

#include "Json.h"

namespace qx::host {

namespace {

// Goes through a floating-point duration, so fractions survive: 1500 ms gives 1.5, where a cast to
// whole seconds would give 1.
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The keys that say which variable an entry is about; callers add format, values and status to the
// returned object. The area pointer is followed unchecked, so it must be set before a variable
// gets here.
JsonObject target(const Variable& variable)
{
    return JsonObject{{QStringLiteral("area"), QLatin1String(variable.area->name)},
                      {QStringLiteral("address"), variable.address},
                      {QStringLiteral("count"), variable.count},
                      {QStringLiteral("station"), variable.station}};
}

// Numbers stay JSON numbers and everything else becomes a string, so a reader of "values" has to
// accept both types.
JsonValue shownValue(const ShownValue& value)
{
    return value.isNumber ? JsonValue(value.number) : JsonValue(QString::fromStdString(value.text));
}

// A write's or one-shot read's values in the target's format, with the
// 16-bit words in "raw" as for the polled variables.
JsonArray jobs(const QList<Job>& list, WordOrder order)
{
    JsonArray out;
    for (const Job& job : list) {
        JsonObject entry = target(job.target);
        JsonArray raw;
        // The cast keeps the low 16 bits as an unsigned word: a value of -1 goes out as 65535, and
        // each raw number lies in 0..65535.
        for (int value : job.values)
            raw.append(static_cast<int>(static_cast<std::uint16_t>(value)));
        JsonArray values;
        for (const ShownValue& value : shownWords(job.target, job.values, order))
            values.append(shownValue(value));
        // A bit area has no word format, so the target's format field is ignored there and "bit"
        // is reported instead.
        entry.insert(QStringLiteral("format"),
                     QLatin1String(job.target.area->isBit() ? "bit" : formatName(job.target.format)));
        entry.insert(QStringLiteral("values"), values);
        entry.insert(QStringLiteral("raw"), raw);
        entry.insert(QStringLiteral("status"), QLatin1String(statusName(job.status)));
        out.append(entry);
    }
    return out;
}

// Give-ups per ErrorCode, keyed by the code's number.
JsonObject codeCounts(const QMap<int, qint64>& counts)
{
    JsonObject out;
    // JSON keys are strings, so the numeric code is written as decimal text; a code without
    // give-ups in the map has no key.
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        out.insert(QString::number(it.key()), it.value());
    return out;
}

// Keeps the part below a millisecond: 2,500,000 ns gives 2.5.
double milliseconds(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Min/avg/max response times, keyed by station.
JsonObject responseTimes(const LinkFigures& figures)
{
    // A station appears only when the figures hold an entry for it; one without has no key at all,
    // rather than zeros that would look like very fast replies.
    JsonObject out;
    for (const auto& entry : figures.responseTimes())
        out.insert(QString::number(entry.first),
                   JsonObject{{QStringLiteral("min"), milliseconds(entry.second.min)},
                              {QStringLiteral("avg"), milliseconds(entry.second.average())},
                              {QStringLiteral("max"), milliseconds(entry.second.max)},
                              {QStringLiteral("count"), static_cast<qint64>(entry.second.count)}});
    return out;
}

JsonArray recentErrors(const LinkFigures& figures)
{
    JsonArray out;
    for (const ErrorEvent& event : figures.recentErrors())
        out.append(JsonObject{{QStringLiteral("time"), QString::fromStdString(isoLocalTime(event.when))},
                              {QStringLiteral("station"), event.station},
                              {QStringLiteral("request"), QString::fromStdString(event.request)},
                              {QStringLiteral("cause"), QString::fromStdString(event.cause)},
                              {QStringLiteral("givenUp"), event.givenUp}});
    return out;
}

// The span in seconds goes out with the counts, because they cover only the recent window and mean
// little without its length.
JsonObject recentRates(const LinkFigures& figures)
{
    const RecentRates recent = figures.recent(Clock::now());
    return JsonObject{{QStringLiteral("seconds"), recent.seconds},
                      {QStringLiteral("exchanges"), static_cast<qint64>(recent.exchanges)},
                      {QStringLiteral("failed"), static_cast<qint64>(recent.failed)},
                      {QStringLiteral("exchangesPerSecond"), recent.perSecond()}};
}

// `index` picks both the variable and its freshness, which HostLoop keeps in the order of
// setVariables(). The session's list must keep that same order, or a variable would be shown with
// another one's status and age.
JsonObject variableEntry(const Session& session, int index)
{
    const Variable& variable = session.variables().at(index);
    JsonObject entry = target(variable);
    // Fetched once, so that the status, the last error and the age below all describe the same
    // state.
    const VariableFreshness freshness = session.loop().freshness(index);
    JsonArray values;
    for (const ShownValue& value : shownValues(session.loop(), variable, session.options().wordOrder))
        values.append(shownValue(value));
    JsonArray raw;
    for (std::uint16_t word : rawValues(session.loop(), variable))
        raw.append(word);
    entry.insert(QStringLiteral("format"), QLatin1String(variable.area->isBit() ? "bit" : formatName(variable.format)));
    entry.insert(QStringLiteral("function"), variable.area->readFunction);
    // The area's base plus the variable's own address: with a base of 1000, address 5 is reported
    // as 1005.
    entry.insert(QStringLiteral("modbusAddress"), variable.area->modbusBase + variable.address);
    // A variable never read has no values: the zeros of the driver's cache
    // would read as a reading to a consumer that ignores the status.
    const bool read = freshness.status != Freshness::NeverRead;
    entry.insert(QStringLiteral("values"), read ? JsonValue(values) : JsonValue());
    entry.insert(QStringLiteral("raw"), read ? JsonValue(raw) : JsonValue());
    entry.insert(QStringLiteral("status"), QLatin1String(freshnessName(freshness.status)));
    entry.insert(QStringLiteral("lastError"), QString::fromStdString(freshness.lastError));
    const qint64 age = ageMs(freshness, Clock::now());
    // A negative age means there is none; it goes out as an empty JsonValue, so that a consumer
    // can't take the negative number for a time.
    entry.insert(QStringLiteral("ageMs"), age < 0 ? JsonValue() : JsonValue(age));
    return entry;
}

// Totals of the whole run, with the recent window and the response times nested beside them.
// Before any failure lastError is the word "none", not an empty string.
JsonObject statistics(const Session& session)
{
    const HostLoop& loop = session.loop();
    const Statistics& s = loop.statistics();
    // Read once, so that elapsedSeconds and exchangesPerSecond rest on the same time: 300
    // exchanges in 20 s give 15 per second. A total of zero gives a rate of 0 instead of a
    // division by zero.
    const Clock::duration elapsed = session.elapsed();
    const double total = seconds(elapsed);
    return JsonObject{
        {QStringLiteral("cycles"), s.cycles},
        {QStringLiteral("exchanges"), s.exchanges},
        {QStringLiteral("goodReplies"), s.goodReplies},
        {QStringLiteral("retries"), s.retries},
        {QStringLiteral("foreignFrames"), s.foreignFrames},
        {QStringLiteral("giveUps"), s.giveUps},
        {QStringLiteral("giveUpsByCode"), codeCounts(s.giveUpsByCode)},
        {QStringLiteral("reports"), JsonObject{{QStringLiteral("done"), s.reportsDone},
                                               {QStringLiteral("givenUp"), s.reportsGivenUp}}},
        {QStringLiteral("lastErrorCode"), s.lastErrorCode},
        {QStringLiteral("lastError"), s.lastError.empty() ? QStringLiteral("none") : QString::fromStdString(s.lastError)},
        {QStringLiteral("lastCycleMs"), seconds(s.lastCycleTime) * 1000.0},
        {QStringLiteral("elapsedSeconds"), total},
        {QStringLiteral("cpuSeconds"), session.cpuSeconds()},
        {QStringLiteral("wakeUps"), session.wakeUps()},
        {QStringLiteral("exchangesPerSecond"), total > 0 ? static_cast<double>(s.exchanges) / total : 0.0},
        {QStringLiteral("recent"), recentRates(loop.figures())},
        {QStringLiteral("responseMs"), responseTimes(loop.figures())},
    };
}

} // namespace

// Whether the line counts as simulated is told only by `simulator` having content. A simulated run
// must therefore pass a non-empty object, or its report will describe a real line.
QByteArray jsonReport(const Session& session, const Outcome& outcome, const LineSettings& line,
                      const JsonObject& simulator)
{
    JsonArray variables;
    for (int i = 0; i < session.variables().size(); ++i)
        variables.append(variableEntry(session, i));
    JsonObject report{
        {QStringLiteral("exit"), JsonObject{{QStringLiteral("code"), outcome.exitCode},
                                            {QStringLiteral("reason"), outcome.reason},
                                            {QStringLiteral("failed"), outcome.failed}}},
        {QStringLiteral("line"), JsonObject{{QStringLiteral("device"), line.device},
                                            {QStringLiteral("baud"), line.baud},
                                            {QStringLiteral("parity"), QString(QLatin1Char(line.parity))},
                                            {QStringLiteral("stopBits"), line.stopBits},
                                            {QStringLiteral("simulated"), !simulator.isEmpty()}}},
        {QStringLiteral("statistics"), statistics(session)},
        {QStringLiteral("recentErrors"), recentErrors(session.loop().figures())},
        {QStringLiteral("variables"), variables},
        {QStringLiteral("writes"), jobs(session.writes(), session.options().wordOrder)},
        {QStringLiteral("once"), jobs(session.onceReads(), session.options().wordOrder)},
    };
    // Left out altogether for a real line, so a consumer can test for the key itself.
    if (!simulator.isEmpty())
        report.insert(QStringLiteral("simulator"), simulator);
    return report.toJson();
}

} // namespace qx::host
