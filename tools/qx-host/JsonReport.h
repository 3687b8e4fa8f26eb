// The final machine-readable report of a run.
#ifndef QX_HOST_JSON_REPORT_H
#define QX_HOST_JSON_REPORT_H

#include "Session.h"

#include <QByteArray>
#include "Json.h"

namespace qx::host {

// Every variable with its values as numbers, the writes and one-shot reads,
// the statistics, the line and the exit reason; with the simulated PLC, what
// it counted (`simulator`, empty otherwise).
QByteArray jsonReport(const Session& session, const Outcome& outcome, const LineSettings& line,
                      const JsonObject& simulator = JsonObject());

} // namespace qx::host

#endif
