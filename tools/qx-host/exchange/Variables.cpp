#include "exchange/Variables.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace qx::host {

namespace {

constexpr int kEnglish = 1;

// A whole number in base 10 within [low, high], or `low - 1`.
int numberIn(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok && value >= low && value <= high ? value : low - 1;
}

// The format column, or the default for a word variable; a bit variable
// takes no format.
QString applyFormat(const QStringList& fields, ValueFormat defaultFormat, Variable* variable)
{
    const bool given = fields.size() == 5 && !fields.at(4).isEmpty();
    ValueFormat format = variable->area->isBit() ? ValueFormat::U16 : defaultFormat;
    if (given && !parseValueFormat(fields.at(4).toStdString(), &format))
        return QStringLiteral("format '%1': give one of %2").arg(fields.at(4), QLatin1String(formatNames()));
    if (!given && variable->area->isBit())
        return QString();
    const QString message = checkFormat(*variable, format);
    if (message.isEmpty())
        variable->format = format;
    return message;
}

// Checks one line's fields; empty text when the line is good.
QString checkLine(const DriverApi& api, const QStringList& fields, int defaultStation, ValueFormat defaultFormat,
                  Variable* out)
{
    if (fields.size() < 3 || fields.size() > 5)
        return QStringLiteral("expected area,address,count[,station[,format]], got %1 field(s)").arg(fields.size());
    const int count = numberIn(fields.at(2), 1, 65535);
    if (count < 1)
        return QStringLiteral("count '%1' must be a whole number from 1 to 65535").arg(fields.at(2));
    int station = defaultStation;
    // An empty station field keeps the default, so that a format can follow.
    if (fields.size() >= 4 && !(fields.size() == 5 && fields.at(3).isEmpty())) {
        station = numberIn(fields.at(3), 1, 247);
        if (station < 1)
            return QStringLiteral("station '%1' must be a whole number from 1 to 247").arg(fields.at(3));
    }
    const QString message = checkVariable(api, fields.at(0), fields.at(1), count, station, out);
    return message.isEmpty() ? applyFormat(fields, defaultFormat, out) : message;
}

// The largest start for `count` elements of `area`.
int largestStart(const RegisterArea& area, int count)
{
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

QString checkFormat(const Variable& variable, ValueFormat format)
{
    if (variable.area->isBit() && format != ValueFormat::U16)
        return QStringLiteral("format %1: %2 is a bit area, whose values are 0 or 1; formats apply to word areas")
            .arg(QString::fromStdString(formatName(format)), QLatin1String(variable.area->name));
    const int words = wordsPerValue(format);
    if (variable.count % words != 0 && words == 2)
        return QStringLiteral("format %1 takes two words a value: give an even count, not %2")
            .arg(QString::fromStdString(formatName(format))).arg(variable.count);
    if (variable.count % words != 0)
        return QStringLiteral("format %1 takes %2 words a value: give a count that is a multiple of %2, not %3")
            .arg(QString::fromStdString(formatName(format))).arg(words).arg(variable.count);
    return QString();
}

QString checkVariable(const DriverApi& api, const QString& areaText, const QString& addressText, int count,
                      int station, Variable* out)
{
    const RegisterArea* area = findArea(areaText);
    if (!area)
        return QStringLiteral("unknown area '%1': give one of %2 (qx-host --areas lists them)")
            .arg(areaText, areaNames());
    const int addressType = area->isBit() ? 0 : 1;
    // The address alone first: the driver's message names its range.
    int address = -1;
    QString message = api.CheckAddrCorrect(areaText, addressText, address, 0, kEnglish, addressType);
    if (!message.isEmpty())
        return message;
    if (count > area->lastAddress + 1)
        return QStringLiteral("count %1 does not fit in %2, which has addresses 0 to %3")
            .arg(count).arg(QLatin1String(area->name)).arg(area->lastAddress);
    if (address > largestStart(*area, count))
        return QStringLiteral("%1%2 with count %3 runs past the end of %1 (last address %4): "
                              "the largest start for %3 is %5")
            .arg(QLatin1String(area->name)).arg(address).arg(count).arg(area->lastAddress)
            .arg(largestStart(*area, count));
    // And the whole span, as the editor checks it.
    message = api.CheckAddrCorrect(areaText, addressText, address, count - 1, kEnglish, addressType);
    if (!message.isEmpty())
        return message;
    *out = Variable{area, address, count, station};
    return QString();
}

bool readVariables(const DriverApi& api, const QString& path, int defaultStation, QList<Variable>* out,
                   QString* error, ValueFormat defaultFormat)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: cannot read the variables file: %2").arg(path, file.errorString());
        return false;
    }
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        ++lineNumber;
        QString line = in.readLine();
        line.truncate(line.indexOf(QLatin1Char('#')) < 0 ? line.size() : line.indexOf(QLatin1Char('#')));
        if (line.trimmed().isEmpty())
            continue;
        QStringList fields = line.split(QLatin1Char(','));
        for (QString& field : fields)
            field = field.trimmed();
        Variable variable;
        const QString message = checkLine(api, fields, defaultStation, defaultFormat, &variable);
        if (!message.isEmpty()) {
            *error = QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(message);
            return false;
        }
        out->append(variable);
    }
    if (out->isEmpty()) {
        *error = QStringLiteral("%1: no variables: add lines of area,address,count[,station[,format]]").arg(path);
        return false;
    }
    return true;
}

QList<AddrInfo> toAddrInfo(const QList<Variable>& variables)
{
    QList<AddrInfo> list;
    for (const Variable& variable : variables) {
        AddrInfo info;
        info.areaName = QString::fromLatin1(variable.area->name);
        info.startAddress = variable.address;
        info.count = variable.count;
        info.station = static_cast<quint8>(variable.station);
        list.append(info);
    }
    return list;
}

} // namespace qx::host
