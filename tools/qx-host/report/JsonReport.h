// The final machine-readable report of a run.
#ifndef QX_HOST_JSON_REPORT_H
#define QX_HOST_JSON_REPORT_H

#include "exchange/VariableFormat.h"
#include "session/Session.h"

#include <QByteArray>
#include "report/Json.h"

namespace qx::host {

// The line the run polled on.
struct LineFacts {
    QString device;
    int baud = 0;
    char parity = 'N';
    int stopBits = 1;
};

// Every variable with its values as numbers, the writes and one-shot reads,
// the statistics, the line and the exit reason; with the simulated PLC, what
// it counted (`simulator`, empty otherwise).
QByteArray jsonReport(const Session& session, const Outcome& outcome, const LineFacts& line, WordOrder order,
                      const JsonObject& simulator = JsonObject());

} // namespace qx::host

#endif
