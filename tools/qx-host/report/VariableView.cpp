/*
 * Turns a polled variable's cached elements, or words handed in by a caller, into shown values,
 * and its freshness into a short text. Both value paths narrow each int to 16 bits and end in
 * showWords with a format and a byte order. Nothing is kept here: the caller passes the loop, the
 * byte order and the current time.
 */
#include "report/VariableView.h"

#include "exchange/Utf8.h"

namespace qx::host {

std::vector<std::uint16_t> rawValues(const HostLoop& loop, const Variable& variable)
{
    std::vector<std::uint16_t> out;
    for (int value : loop.values(variable))
        out.push_back(static_cast<std::uint16_t>(value));
    return out;
}

std::vector<ShownValue> shownValues(const HostLoop& loop, const Variable& variable, ByteOrder order)
{
    const std::vector<std::uint16_t> raw = rawValues(loop, variable);
    // A bit variable goes out as U16 whatever its format says, so that each bit stays a value of
    // its own.
    return showWords(raw, variable.area->isBit() ? ValueFormat::U16 : variable.format, order);
}

std::vector<ShownValue> shownWords(const Variable& target, const QVector<int>& words, ByteOrder order)
{
    std::vector<std::uint16_t> raw;
    for (int word : words)
        raw.push_back(static_cast<std::uint16_t>(word));
    return showWords(raw, target.area->isBit() ? ValueFormat::U16 : target.format, order);
}

std::string joinedValues(const std::vector<ShownValue>& values)
{
    std::string out;
    for (const ShownValue& value : values)
        out += (out.empty() ? "" : " ") + value.text;
    return out;
}

qint64 ageMs(const VariableFreshness& freshness, Clock::time_point now)
{
    if (freshness.status == Freshness::NeverRead)
        return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - freshness.lastGood).count();
}

// An age of 14900 ms reads "stale 14 s", as the integer division drops the rest. The -1 of ageMs
// never gets here, since only Stale asks for the age.
QString freshnessText(const VariableFreshness& freshness, Clock::time_point now)
{
    QString text = QLatin1String(freshnessName(freshness.status));
    // The age in whole seconds and the cause in few words: a table row has
    // little room left.
    if (freshness.status == Freshness::Stale)
        text += QStringLiteral(" %1 s").arg(ageMs(freshness, now) / 1000);
    if (freshness.status != Freshness::Ok && !freshness.lastCause.empty())
        text += QStringLiteral(": %1").arg(fromUtf8(freshness.lastCause));
    return text;
}

} // namespace qx::host
