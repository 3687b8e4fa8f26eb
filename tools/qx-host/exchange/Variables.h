// The variables the host polls: read from a CSV file of
// `area,address,count[,station[,format]]` lines and checked by the driver's
// own address check, as the host's editor does.
#ifndef QX_HOST_VARIABLES_H
#define QX_HOST_VARIABLES_H

#include "exchange/DriverApi.h"
#include "exchange/VariableFormat.h"
#include "registers/RegisterArea.h"
#include "tools/common/Result.h"

#include <QList>
#include <QString>

namespace qx::host {

struct Variable {
    const RegisterArea* area = nullptr;
    int address = 0;
    int count = 1;   // bits in a bit area, words in a word area
    int station = 1;
    ValueFormat format = ValueFormat::U16; // word areas; bits show 0 or 1

    QString name() const { return QString::fromLatin1(area->name) + QString::number(address); }
};

// The variable of an area and address text for `count` elements, with the
// given station, checked with the driver's CheckAddrCorrect (English
// messages). An unknown area is answered with the list of areas, a count
// that runs past the area with the largest start that fits.
qx::tools::Result<Variable> checkVariable(const DriverApi& api, const QString& areaText, const QString& addressText,
                                          int count, int station);

// Whether `format` suits the variable: word areas only, and an even count
// for the two-word formats.
qx::tools::Status checkFormat(const Variable& variable, ValueFormat format);

// Every line of the UTF-8 file `path`, checked, or "FILE:LINE: message" for
// the first bad one; stations default to `defaultStation`, the formats of
// word variables to `defaultFormat`.
qx::tools::Result<QList<Variable>> readVariables(const DriverApi& api, const QString& path, int defaultStation,
                                                 ValueFormat defaultFormat = ValueFormat::U16);

// "X, Y, M, ...": every area of the table, in its order.
QString areaNames();

// The list ReCreatReadVarList takes.
QList<AddrInfo> toAddrInfo(const QList<Variable>& variables);

} // namespace qx::host

#endif
