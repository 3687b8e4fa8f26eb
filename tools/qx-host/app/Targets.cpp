#include "app/Targets.h"

#include "exchange/Utf8.h"
#include "exchange/ValueLayout.h"

namespace qx::host {

namespace {

using qx::tools::failure;
using qx::tools::Result;

qx::tools::Failure failed(const QString& reason) { return failure(utf8(reason)); }

// A --once target shows its values in --format where that suits it (a word
// area; a count of whole values), else as words.
void takeFormat(ValueFormat format, Variable* target)
{
    if (!target->area->isBit() && checkFormat(*target, format))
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
qx::tools::Status encodeWrite(const TargetText& text, const Variable& target, ByteOrder order, QVector<int>* out)
{
    for (const QString& value : text.values) {
        if (target.area->isBit()) {
            if (value != QLatin1String("0") && value != QLatin1String("1"))
                return failure("a bit takes 0 or 1");
            out->append(value.toInt());
            continue;
        }
        const auto words = encodeValue(utf8(value), target.format, order);
        if (!words)
            return failure(words.error());
        for (std::uint16_t word : words.value())
            out->append(word);
    }
    return {};
}

// Why the first element of a write can't be written; empty when it can.
QString writeRefusal(const Variable& start, const TargetText& text)
{
    if (!start.area->writable())
        return QStringLiteral("%1 is an input of the PLC, which its program sets: it cannot be written "
                              "(qx-host --areas lists the writable areas)").arg(QLatin1String(start.area->name));
    if (start.area->isBit() && text.formatGiven)
        return QStringLiteral("%1 is a bit area, whose values are 0 or 1: give no format")
            .arg(QLatin1String(start.area->name));
    return QString();
}

// A write checked with the driver, its values in their format; every word
// of a multi-word value goes in one request.
qx::tools::Status checkWrite(const DriverApi& api, const Options& options, const TargetText& text,
                             const QList<Variable>& polled, QPair<Variable, QVector<int>>* out)
{
    const Result<Variable> start = checkVariable(api, text.area, text.address, 1, options.poll.station);
    if (!start)
        return failure(start.error());
    if (const QString why = writeRefusal(start.value(), text); !why.isEmpty())
        return failed(why);
    const bool bits = start.value().area->isBit();
    const ValueFormat format = bits ? ValueFormat::U16 : writeFormat(text, start.value(), polled, options.format);
    const int words = static_cast<int>(text.values.size()) * (bits ? 1 : wordsPerValue(format));
    const Result<Variable> target = checkVariable(api, text.area, text.address, words, options.poll.station);
    if (!target)
        return failure(target.error());
    Variable checked = target.value();
    checked.format = format;
    if (wordsPerValue(format) > 1 && words > options.poll.blockSize)
        return failed(QStringLiteral("%1 words of %2 do not fit one request of --block-size %3: write fewer values, "
                                     "or give a larger --block-size (at most 123)")
                          .arg(words).arg(fromUtf8(formatName(format))).arg(options.poll.blockSize));
    out->first = checked;
    return encodeWrite(text, checked, options.byteOrder, &out->second);
}

// "--write V:1: why" for the failure of `text`.
qx::tools::Failure refused(const char* option, const TargetText& text, const std::string& why)
{
    return failed(QStringLiteral("%1 %2:%3: %4").arg(QLatin1String(option), text.area, text.address, fromUtf8(why)));
}

// A --read target as a variable, in its own format or --format.
Result<Variable> readTarget(const DriverApi& api, const Options& options, const TargetText& text)
{
    const Result<Variable> target = checkVariable(api, text.area, text.address, text.count, options.poll.station);
    if (!target)
        return refused("--read", text, target.error());
    Variable variable = target.value();
    if (variable.area->isBit() && !text.formatGiven)
        return variable;
    const ValueFormat format = text.formatGiven ? text.format : options.format;
    if (const qx::tools::Status suits = checkFormat(variable, format); !suits)
        return refused("--read", text, suits.error());
    variable.format = format;
    return variable;
}

} // namespace

Result<QList<Variable>> polledVariables(const DriverApi& api, const Options& options, const QString& examplePath)
{
    const bool named = !options.reads.isEmpty() || !options.onceReads.isEmpty() || !options.writes.isEmpty();
    // A scan names its own requests; a chart drawn from a log reads the
    // variables file only for its formats.
    if (options.scan || options.scanLine || (!options.fromLogPath.isEmpty() && options.varsPath.isEmpty()))
        return QList<Variable>();
    if (options.varsPath.isEmpty() && !named && !options.simulate)
        return failure("name what to poll on the PLC: --vars FILE, --read AREA:ADDR[:COUNT[:FORMAT]], --once or "
                       "--write (the example file describes the simulated PLC only)");
    QList<Variable> out;
    if (!options.varsPath.isEmpty() || !named) {
        const QString path = options.varsPath.isEmpty() ? examplePath : options.varsPath;
        const Result<QList<Variable>> read = readVariables(api, path, options.poll.station, options.format);
        if (!read)
            return failure(read.error());
        out = read.value();
    }
    for (const TargetText& text : options.reads) {
        const Result<Variable> variable = readTarget(api, options, text);
        if (!variable)
            return failure(variable.error());
        out.append(variable.value());
    }
    return out;
}

Result<Targets> checkTargets(const DriverApi& api, const Options& options, const QList<Variable>& polled)
{
    Targets out;
    for (const TargetText& text : options.writes) {
        QPair<Variable, QVector<int>> write;
        const qx::tools::Status checked = checkWrite(api, options, text, polled, &write);
        if (!checked)
            return refused("--write", text, checked.error());
        out.writes.append(write);
    }
    for (const TargetText& text : options.onceReads) {
        const Result<Variable> target = checkVariable(api, text.area, text.address, text.count, options.poll.station);
        if (!target)
            return refused("--once", text, target.error());
        Variable checked = target.value();
        takeFormat(options.format, &checked);
        out.onceReads.append(checked);
    }
    return out;
}

} // namespace qx::host
