// Requests and replies as a person reads them: hex bytes with their meaning.
#ifndef QX_HOST_TRACE_H
#define QX_HOST_TRACE_H

#include "exchange/Exchange.h"

#include <QString>

namespace qx::host {

// What arrived, measured against what the request asked for; the bits of a
// read of coils by address, "M100=1 M101=0 ...".
QString describeReply(const QByteArray& request, const QByteArray& reply, int replyLength);
// Two lines, each with the time since `start`: "+1.234567 -> hex  meaning
// (silence 4.0 ms)" and "+1.250000 <- hex  meaning (turnaround 2.1 ms) =>
// result".
QString traceLines(const Exchange& exchange, Clock::time_point start);

} // namespace qx::host

#endif
