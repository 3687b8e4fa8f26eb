// The final machine-readable report of a run.
#ifndef QX_HOST_JSON_REPORT_H
#define QX_HOST_JSON_REPORT_H

#include "Session.h"

#include <QByteArray>

namespace qx::host {

// Every variable with its values as numbers, the writes and one-shot reads,
// the statistics, the line and the exit reason.
QByteArray jsonReport(const Session& session, const Outcome& outcome, const LineSettings& line, bool simulated);

} // namespace qx::host

#endif
