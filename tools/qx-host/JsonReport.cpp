#include "JsonReport.h"

#include "TimeText.h"
#include "Trace.h"
#include "VariableView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qx::host {

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

QJsonArray numbers(const QVector<int>& values)
{
    QJsonArray out;
    for (int value : values)
        out.append(value);
    return out;
}

QJsonObject target(const Variable& variable)
{
    return QJsonObject{{QStringLiteral("area"), QLatin1String(variable.area->name)},
                       {QStringLiteral("address"), variable.address},
                       {QStringLiteral("count"), variable.count},
                       {QStringLiteral("station"), variable.station}};
}

QJsonArray jobs(const QList<Job>& list)
{
    QJsonArray out;
    for (const Job& job : list) {
        QJsonObject entry = target(job.target);
        entry.insert(QStringLiteral("values"), numbers(job.values));
        entry.insert(QStringLiteral("status"), QLatin1String(statusName(job.status)));
        out.append(entry);
    }
    return out;
}

// Give-ups per ErrorCode, keyed by the code's number.
QJsonObject codeCounts(const QMap<int, qint64>& counts)
{
    QJsonObject out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.insert(QString::number(it.key()), it.value());
    return out;
}

double milliseconds(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Min/avg/max response times, keyed by station.
QJsonObject responseTimes(const LinkFigures& figures)
{
    QJsonObject out;
    for (const auto& entry : figures.responseTimes())
        out.insert(QString::number(entry.first),
                   QJsonObject{{QStringLiteral("min"), milliseconds(entry.second.min)},
                               {QStringLiteral("avg"), milliseconds(entry.second.average())},
                               {QStringLiteral("max"), milliseconds(entry.second.max)},
                               {QStringLiteral("count"), static_cast<qint64>(entry.second.count)}});
    return out;
}

QJsonArray recentErrors(const LinkFigures& figures)
{
    QJsonArray out;
    for (const ErrorEvent& event : figures.recentErrors())
        out.append(QJsonObject{{QStringLiteral("time"), QString::fromStdString(isoLocalTime(event.when))},
                               {QStringLiteral("station"), event.station},
                               {QStringLiteral("request"), QString::fromStdString(event.request)},
                               {QStringLiteral("cause"), QString::fromStdString(event.cause)},
                               {QStringLiteral("givenUp"), event.givenUp}});
    return out;
}

QJsonObject recentRates(const LinkFigures& figures)
{
    const RecentRates recent = figures.recent(Clock::now());
    return QJsonObject{{QStringLiteral("seconds"), recent.seconds},
                       {QStringLiteral("exchanges"), static_cast<qint64>(recent.exchanges)},
                       {QStringLiteral("failed"), static_cast<qint64>(recent.failed)},
                       {QStringLiteral("exchangesPerSecond"), recent.perSecond()}};
}

QJsonValue shownValue(const ShownValue& value)
{
    return value.isNumber ? QJsonValue(value.number) : QJsonValue(QString::fromStdString(value.text));
}

QJsonObject variableEntry(const Session& session, int index)
{
    const Variable& variable = session.variables().at(index);
    QJsonObject entry = target(variable);
    QJsonArray values;
    for (const ShownValue& value : shownValues(session.loop(), variable, session.options().wordOrder))
        values.append(shownValue(value));
    QJsonArray raw;
    for (std::uint16_t word : rawValues(session.loop(), variable))
        raw.append(word);
    const VariableFreshness freshness = session.loop().freshness(index);
    entry.insert(QStringLiteral("format"), QLatin1String(variable.area->isBit() ? "bit" : formatName(variable.format)));
    entry.insert(QStringLiteral("function"), variable.area->readFunction);
    entry.insert(QStringLiteral("modbusAddress"), variable.area->modbusBase + variable.address);
    entry.insert(QStringLiteral("values"), values);
    entry.insert(QStringLiteral("raw"), raw);
    entry.insert(QStringLiteral("status"), QLatin1String(freshnessName(freshness.status)));
    entry.insert(QStringLiteral("lastError"), QString::fromStdString(freshness.lastError));
    const qint64 age = ageMs(freshness, Clock::now());
    entry.insert(QStringLiteral("ageMs"), age < 0 ? QJsonValue() : QJsonValue(age));
    return entry;
}

QJsonObject statistics(const HostLoop& loop, Clock::duration elapsed, double cpuSeconds)
{
    const Statistics& s = loop.statistics();
    const double total = seconds(elapsed);
    return QJsonObject{
        {QStringLiteral("cycles"), s.cycles},
        {QStringLiteral("exchanges"), s.exchanges},
        {QStringLiteral("goodReplies"), s.goodReplies},
        {QStringLiteral("retries"), s.retries},
        {QStringLiteral("foreignFrames"), s.foreignFrames},
        {QStringLiteral("giveUps"), s.giveUps},
        {QStringLiteral("giveUpsByCode"), codeCounts(s.giveUpsByCode)},
        {QStringLiteral("reports"), QJsonObject{{QStringLiteral("done"), s.reportsDone},
                                                {QStringLiteral("givenUp"), s.reportsGivenUp}}},
        {QStringLiteral("lastErrorCode"), s.lastErrorCode},
        {QStringLiteral("lastError"), s.lastError.empty() ? QStringLiteral("none") : QString::fromStdString(s.lastError)},
        {QStringLiteral("lastCycleMs"), seconds(s.lastCycleTime) * 1000.0},
        {QStringLiteral("elapsedSeconds"), total},
        {QStringLiteral("cpuSeconds"), cpuSeconds},
        {QStringLiteral("exchangesPerSecond"), total > 0 ? static_cast<double>(s.exchanges) / total : 0.0},
        {QStringLiteral("recent"), recentRates(loop.figures())},
        {QStringLiteral("responseMs"), responseTimes(loop.figures())},
    };
}

} // namespace

QByteArray jsonReport(const Session& session, const Outcome& outcome, const LineSettings& line,
                      const QJsonObject& simulator)
{
    QJsonArray variables;
    for (int i = 0; i < session.variables().size(); ++i)
        variables.append(variableEntry(session, i));
    QJsonObject report{
        {QStringLiteral("exit"), QJsonObject{{QStringLiteral("code"), outcome.exitCode},
                                             {QStringLiteral("reason"), outcome.reason},
                                             {QStringLiteral("failed"), outcome.failed}}},
        {QStringLiteral("line"), QJsonObject{{QStringLiteral("device"), line.device},
                                             {QStringLiteral("baud"), line.baud},
                                             {QStringLiteral("parity"), QString(QLatin1Char(line.parity))},
                                             {QStringLiteral("stopBits"), line.stopBits},
                                             {QStringLiteral("simulated"), !simulator.isEmpty()}}},
        {QStringLiteral("statistics"), statistics(session.loop(), session.elapsed(), session.cpuSeconds())},
        {QStringLiteral("recentErrors"), recentErrors(session.loop().figures())},
        {QStringLiteral("variables"), variables},
        {QStringLiteral("writes"), jobs(session.writes())},
        {QStringLiteral("once"), jobs(session.onceReads())},
    };
    if (!simulator.isEmpty())
        report.insert(QStringLiteral("simulator"), simulator);
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

} // namespace qx::host
