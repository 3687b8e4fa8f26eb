#include "app/Targets.h"

#include "exchange/ValueLayout.h"

namespace qx::host {

namespace {

// A --once target shows its values in --format where that suits it (a word
// area; a count of whole values), else as words.
void takeFormat(ValueFormat format, Variable* target)
{
    if (!target->area->isBit() && checkFormat(*target, format).isEmpty())
        target->format = format;
}

// The format a write's values are read in: its own, else that of a polled
// variable whose values it starts at, else --format.
ValueFormat writeFormat(const TargetText& text, const Variable& start, const QList<Variable>& polled,
                        ValueFormat fallback)
{
    if (text.formatGiven)
        return text.format;
    for (const Variable& variable : polled) {
        const int offset = start.address - variable.address;
        if (variable.area == start.area && offset >= 0 && offset < variable.count
            && offset % wordsPerValue(variable.format) == 0)
            return variable.format;
    }
    return fallback;
}

// A write's values as the words (or bits) that carry them, or why not.
QString encodeWrite(const TargetText& text, const Variable& target, ByteOrder order, QVector<int>* out)
{
    for (const QString& value : text.values) {
        if (target.area->isBit()) {
            if (value != QLatin1String("0") && value != QLatin1String("1"))
                return QStringLiteral("a bit takes 0 or 1");
            out->append(value.toInt());
            continue;
        }
        const auto words = encodeValue(value.toUtf8().toStdString(), target.format, order);
        if (!words)
            return QString::fromUtf8(words.error().c_str());
        for (std::uint16_t word : words.value())
            out->append(word);
    }
    return QString();
}

// A write checked with the driver, its values in their format; every word
// of a multi-word value goes in one request.
QString checkWrite(const DriverApi& api, const Options& options, const TargetText& text,
                   const QList<Variable>& polled, QPair<Variable, QVector<int>>* out)
{
    Variable start;
    QString message = checkVariable(api, text.area, text.address, 1, options.poll.station, &start);
    if (!message.isEmpty())
        return message;
    if (!start.area->writable())
        return QStringLiteral("%1 is an input of the PLC, which its program sets: it cannot be written "
                              "(qx-host --areas lists the writable areas)").arg(QLatin1String(start.area->name));
    if (start.area->isBit() && text.formatGiven)
        return QStringLiteral("%1 is a bit area, whose values are 0 or 1: give no format")
            .arg(QLatin1String(start.area->name));
    const ValueFormat format = start.area->isBit() ? ValueFormat::U16 : writeFormat(text, start, polled, options.format);
    const int words = static_cast<int>(text.values.size()) * (start.area->isBit() ? 1 : wordsPerValue(format));
    Variable target;
    message = checkVariable(api, text.area, text.address, words, options.poll.station, &target);
    if (!message.isEmpty())
        return message;
    target.format = format;
    if (wordsPerValue(format) > 1 && words > options.poll.blockSize)
        return QStringLiteral("%1 words of %2 do not fit one request of --block-size %3: write fewer values, or "
                              "give a larger --block-size (at most 123)")
            .arg(words).arg(QString::fromStdString(formatName(format))).arg(options.poll.blockSize);
    out->first = target;
    return encodeWrite(text, target, options.byteOrder, &out->second);
}

} // namespace

bool checkTargets(const DriverApi& api, const Options& options, const QList<Variable>& polled, Targets* out,
                  QString* error)
{
    for (const TargetText& text : options.writes) {
        QPair<Variable, QVector<int>> write;
        const QString message = checkWrite(api, options, text, polled, &write);
        if (!message.isEmpty()) {
            *error = QStringLiteral("--write %1:%2: %3").arg(text.area, text.address, message);
            return false;
        }
        out->writes.append(write);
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

} // namespace qx::host
