#include "JsonReport.h"

#include "Trace.h"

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

QJsonObject statistics(const Statistics& s, Clock::duration elapsed)
{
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
        {QStringLiteral("lastError"), describeCode(s.lastErrorCode)},
        {QStringLiteral("lastCycleMs"), seconds(s.lastCycleTime) * 1000.0},
        {QStringLiteral("elapsedSeconds"), total},
        {QStringLiteral("exchangesPerSecond"), total > 0 ? static_cast<double>(s.exchanges) / total : 0.0},
    };
}

} // namespace

QByteArray jsonReport(const Session& session, const Outcome& outcome, const LineSettings& line,
                      const QJsonObject& simulator)
{
    QJsonArray variables;
    for (const Variable& variable : session.variables()) {
        QJsonObject entry = target(variable);
        entry.insert(QStringLiteral("values"), numbers(session.loop().values(variable)));
        variables.append(entry);
    }
    QJsonObject report{
        {QStringLiteral("exit"), QJsonObject{{QStringLiteral("code"), outcome.exitCode},
                                             {QStringLiteral("reason"), outcome.reason}}},
        {QStringLiteral("line"), QJsonObject{{QStringLiteral("device"), line.device},
                                             {QStringLiteral("baud"), line.baud},
                                             {QStringLiteral("parity"), QString(QLatin1Char(line.parity))},
                                             {QStringLiteral("stopBits"), line.stopBits},
                                             {QStringLiteral("simulated"), !simulator.isEmpty()}}},
        {QStringLiteral("statistics"), statistics(session.loop().statistics(), session.elapsed())},
        {QStringLiteral("variables"), variables},
        {QStringLiteral("writes"), jobs(session.writes())},
        {QStringLiteral("once"), jobs(session.onceReads())},
    };
    if (!simulator.isEmpty())
        report.insert(QStringLiteral("simulator"), simulator);
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

} // namespace qx::host
