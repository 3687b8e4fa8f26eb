// The --write and --once targets of the command line, checked with the
// driver before anything starts; a write's values read in its format.
#ifndef QX_HOST_TARGETS_H
#define QX_HOST_TARGETS_H

#include "app/Options.h"
#include "exchange/DriverApi.h"
#include "exchange/Variables.h"
#include "tools/common/Result.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

namespace qx::host {

struct Targets {
    QList<QPair<Variable, QVector<int>>> writes; // each with its words (or bits)
    QList<Variable> onceReads;
};

// The variables a run polls: the lines of --vars, then each --read. Without
// --vars, only what --read, --once and --write name; with none of those
// either, the example file `examplePath` for the simulated PLC, and a
// refusal for a real one, whose values it would not describe.
qx::tools::Result<QList<Variable>> polledVariables(const DriverApi& api, const Options& options,
                                                   const QString& examplePath);

// Checks and encodes every target of `options`. A write's values are read in
// its own format, else in that of a variable of `polled` whose values it
// starts at, else in --format; every word of a value of several goes in one
// request. For a bad one, "--write AREA:ADDR: why".
qx::tools::Result<Targets> checkTargets(const DriverApi& api, const Options& options, const QList<Variable>& polled);

} // namespace qx::host

#endif
