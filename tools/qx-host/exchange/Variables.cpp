/*
 * Turns the lines of a variables file into checked variables, and those into the driver's address
 * list. Each line passes through field parsing, then the area and address check, then the format
 * check, which needs the area and count already settled. The first failure ends the whole read,
 * and its message travels up as a Result until the file and line number are put before it. Nothing
 * is kept between calls.
 */
#include "exchange/Variables.h"

#include "exchange/Utf8.h"
#include "tools/common/VariablesFile.h"

#include <QStringList>

namespace qx::host {

namespace {

using qx::tools::Result;
using qx::tools::Status;

constexpr int kEnglish = 1;

qx::tools::Failure failed(const QString& reason)
{
    return qx::tools::failure(utf8(reason));
}

// A whole number in base 10 within [low, high], or `low - 1`.
int numberIn(const QString& text, int low, int high)
{
    // Text that is no number and a number out of range end in the same result, so callers passing
    // a low of 1 need only test for a value below 1.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok && value >= low && value <= high ? value : low - 1;
}

// The format column, or the default for a word variable; a bit variable
// takes no format.
Status applyFormat(const QStringList& fields, ValueFormat defaultFormat, Variable* variable)
{
    // An empty fifth field counts as no format, so a line that ends in a comma still gets the
    // default.
    const bool given = fields.size() == 5 && !fields.at(4).isEmpty();
    ValueFormat format = variable->area->isBit() ? ValueFormat::U16 : defaultFormat;
    // Both texts go into one arg call, so a "%2" typed in the format field is shown as it is and
    // not replaced.
    if (given && !parseValueFormat(utf8(fields.at(4)), &format))
        return failed(QStringLiteral("format '%1': give one of %2").arg(fields.at(4), QLatin1String(formatNames())));
    // A bit variable keeps the U16 it was made with; the default format is meant for words and
    // would be refused by checkFormat. A format written out on the line is still checked, and
    // there only u16 passes.
    if (!given && variable->area->isBit())
        return {};
    // The default is checked like a written format: with a default of f32, a word variable with
    // count 3 and no format of its own is refused.
    const Status suits = checkFormat(*variable, format);
    if (suits)
        variable->format = format;
    return suits;
}

// The variable of one line's fields.
Result<Variable> checkLine(const DriverApi& api, const QStringList& fields, int defaultStation,
                           ValueFormat defaultFormat)
{
    if (fields.size() < 3 || fields.size() > 5)
        return failed(QStringLiteral("expected area,address,count[,station[,format]], got %1 field(s)")
                          .arg(fields.size()));
    const int count = numberIn(fields.at(2), 1, 65535);
    if (count < 1)
        return failed(QStringLiteral("count '%1' must be a whole number from 1 to 65535").arg(fields.at(2)));
    int station = defaultStation;
    // An empty station field keeps the default, so that a format can follow.
    if (fields.size() >= 4 && !(fields.size() == 5 && fields.at(3).isEmpty())) {
        // With four fields the station must be filled in: an empty text is no number, so numberIn
        // gives 0 and the line is refused.
        station = numberIn(fields.at(3), 1, 247);
        if (station < 1)
            return failed(QStringLiteral("station '%1' must be a whole number from 1 to 247").arg(fields.at(3)));
    }
    // "v" names V as the area table does.
    Result<Variable> variable = checkVariable(api, fields.at(0).toUpper(), fields.at(1), count, station);
    if (!variable)
        return variable;
    // The format comes last because it is checked against the variable's area and count, and it is
    // set in place in the result returned below.
    if (const Status format = applyFormat(fields, defaultFormat, &variable.value()); !format)
        return qx::tools::failure(format.error());
    return variable;
}

// The largest start for `count` elements of `area`.
int largestStart(const RegisterArea& area, int count)
{
    // The start itself is one of the elements, hence count - 1: with a last address of 99, 10
    // elements may start at 90 at the latest and fill 90 to 99.
    return area.lastAddress - (count - 1);
}

} // namespace

QString areaNames()
{
    QStringList names;
    for (const RegisterArea& area : kRegisterAreas)
        names << QLatin1String(area.name);
    return names.join(QStringLiteral(", "));
}

Status checkFormat(const Variable& variable, ValueFormat format)
{
    if (variable.area->isBit() && format != ValueFormat::U16)
        return failed(QStringLiteral("format %1: %2 is a bit area, whose values are 0 or 1; formats apply to word areas")
            .arg(fromUtf8(formatName(format)), QLatin1String(variable.area->name)));
    // A count may hold several values but no part of one: str:5 takes 3 words, so 6 words are two
    // values and 7 are refused. A string format must have at least one character, as
    // parseValueFormat ensures, or the remainder below would divide by zero.
    const int words = wordsPerValue(format);
    if (variable.count % words != 0 && words == 2)
        return failed(QStringLiteral("format %1 takes two words a value: give an even count, not %2")
            .arg(fromUtf8(formatName(format))).arg(variable.count));
    if (variable.count % words != 0)
        return failed(QStringLiteral("format %1 takes %2 words a value: give a count that is a multiple of %2, not %3")
            .arg(fromUtf8(formatName(format))).arg(words).arg(variable.count));
    return {};
}

Result<Variable> checkVariable(const DriverApi& api, const QString& areaText, const QString& addressText, int count,
                               int station)
{
    const RegisterArea* area = findArea(areaText);
    if (!area)
        return failed(QStringLiteral("unknown area '%1': give one of %2 (qx-host --areas lists them)")
                          .arg(areaText, areaNames()));
    const int addressType = area->isBit() ? 0 : 1;
    // The address alone first: the driver's message names its range.
    int address = -1;
    // The numeric address used from here on is the one this call leaves in `address`.
    QString message = api.CheckAddrCorrect(areaText, addressText, address, 0, kEnglish, addressType);
    if (!message.isEmpty())
        return failed(message);
    // This must come before the start is compared: with a last address of 99, a count of 101 would
    // make the largest start -1, which is no use in a message. A count of 100 still passes, with 0
    // as its only start.
    if (count > area->lastAddress + 1)
        return failed(QStringLiteral("count %1 does not fit in %2, which has addresses 0 to %3")
                          .arg(count).arg(QLatin1String(area->name)).arg(area->lastAddress));
    // Checked here rather than left to the driver's span check below, so that the message can name
    // a start that works.
    if (address > largestStart(*area, count))
        return failed(QStringLiteral("%1%2 with count %3 runs past the end of %1 (last address %4): "
                                     "the largest start for %3 is %5")
                          .arg(QLatin1String(area->name)).arg(address).arg(count).arg(area->lastAddress)
                          .arg(largestStart(*area, count)));
    // And the whole span, as the editor checks it.
    message = api.CheckAddrCorrect(areaText, addressText, address, count - 1, kEnglish, addressType);
    if (!message.isEmpty())
        return failed(message);
    // The format stays at its U16 default; checkLine sets it afterwards through applyFormat.
    return Variable{area, address, count, station};
}

Result<QList<Variable>> readVariables(const DriverApi& api, const QString& path, int defaultStation,
                                      ValueFormat defaultFormat)
{
    const Result<std::vector<qx::tools::VariableLine>> lines = qx::tools::readVariablesFile(utf8(path));
    if (!lines)
        return qx::tools::failure(lines.error());
    QList<Variable> variables;
    for (const qx::tools::VariableLine& line : lines.value()) {
        QStringList fields;
        for (const std::string& field : line.fields)
            fields << fromUtf8(field);
        const Result<Variable> variable = checkLine(api, fields, defaultStation, defaultFormat);
        // The line number is the one the reader stored with the fields, not a position in the list
        // of variables.
        if (!variable)
            return failed(QStringLiteral("%1:%2: %3").arg(path).arg(line.number).arg(fromUtf8(variable.error())));
        variables.append(variable.value());
    }
    // A file that reads well but holds no variables is a failure too, so a successful result has
    // at least one entry.
    if (variables.isEmpty())
        return failed(QStringLiteral("%1: no variables: add lines of area,address,count[,station[,format]]").arg(path));
    return variables;
}

QList<AddrInfo> toAddrInfo(const QList<Variable>& variables)
{
    QList<AddrInfo> list;
    for (const Variable& variable : variables) {
        AddrInfo info;
        info.areaName = QString::fromLatin1(variable.area->name);
        info.startAddress = variable.address;
        info.count = variable.count;
        // Stations read from a line are at most 247 and fit the byte; a default station is not
        // range-checked in this file, so its caller must keep it in range.
        info.station = static_cast<quint8>(variable.station);
        list.append(info);
    }
    return list;
}

} // namespace qx::host
