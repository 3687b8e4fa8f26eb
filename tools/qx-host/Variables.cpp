/*
 * Reads the list of variables to poll from a text file and checks each entry against the driver's
 * own address rules. readVariables() strips comments and splits a line, checkLine() validates the
 * count and station, and checkVariable() leaves the area and address to the driver. An empty
 * message means success along this chain, and the first bad line ends the reading. toAddrInfo()
 * then converts the checked list into the driver's own structure.
 */
#include "Variables.h"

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
    // Returning low - 1 marks bad text and out-of-range numbers alike, so callers test for less
    // than low: "70000" for 1 to 65535 gives 0.
    return ok && value >= low && value <= high ? value : low - 1;
}

// Checks one line's fields; empty text when the line is good.
QString checkLine(const DriverApi& api, const QStringList& fields, int defaultStation, Variable* out)
{
    if (fields.size() < 3 || fields.size() > 4)
        return QStringLiteral("expected area,address,count[,station], got %1 field(s)").arg(fields.size());
    const int count = numberIn(fields.at(2), 1, 65535);
    if (count < 1)
        return QStringLiteral("count '%1' must be a whole number from 1 to 65535").arg(fields.at(2));
    // The default station is used as passed in; the 1 to 247 check applies only to a station
    // written on the line.
    int station = defaultStation;
    if (fields.size() == 4) {
        station = numberIn(fields.at(3), 1, 247);
        if (station < 1)
            return QStringLiteral("station '%1' must be a whole number from 1 to 247").arg(fields.at(3));
    }
    return checkVariable(api, fields.at(0), fields.at(1), count, station, out);
}

} // namespace

QString checkVariable(const DriverApi& api, const QString& areaText, const QString& addressText, int count,
                      int station, Variable* out)
{
    const RegisterArea* area = findArea(areaText);
    // Unknown names go to the check as words, which answers with its own
    // message for them.
    const int addressType = area && area->isBit() ? 0 : 1;
    int address = -1;
    const QString message = api.CheckAddrCorrect(areaText, addressText, address, count - 1, kEnglish, addressType);
    if (!message.isEmpty())
        return message;
    // This keeps a null area out of `out` even if the check accepts the name; toAddrInfo()
    // dereferences the area without a test.
    if (!area)
        return QStringLiteral("Register error!");
    *out = Variable{area, address, count, station};
    return QString();
}

bool readVariables(const DriverApi& api, const QString& path, int defaultStation, QList<Variable>* out,
                   QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: cannot read the variables file: %2").arg(path, file.errorString());
        return false;
    }
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        // Blank and comment lines count too, so the number in a message matches the line in the
        // file.
        ++lineNumber;
        QString line = in.readLine();
        line.truncate(line.indexOf(QLatin1Char('#')) < 0 ? line.size() : line.indexOf(QLatin1Char('#')));
        if (line.trimmed().isEmpty())
            continue;
        // Empty fields are kept: "D,100,5," has four fields and is refused for its empty station.
        QStringList fields = line.split(QLatin1Char(','));
        for (QString& field : fields)
            field = field.trimmed();
        Variable variable;
        const QString message = checkLine(api, fields, defaultStation, &variable);
        if (!message.isEmpty()) {
            *error = QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(message);
            return false;
        }
        // Variables are appended to what `out` already holds, and those before a bad line stay
        // there when false is returned.
        out->append(variable);
    }
    if (out->isEmpty()) {
        *error = QStringLiteral("%1: no variables: add lines of area,address,count[,station]").arg(path);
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
        // The driver's field is one byte; stations read from the file are at most 247 and fit.
        info.station = static_cast<quint8>(variable.station);
        list.append(info);
    }
    return list;
}

} // namespace qx::host
