// Requests and replies as a person reads them: hex bytes with their meaning.
#ifndef QX_HOST_TRACE_H
#define QX_HOST_TRACE_H

#include "exchange/Exchange.h"

#include <QString>

namespace qx::host {

// What arrived, measured against what the request asked for.
QString describeReply(const QByteArray& request, const QByteArray& reply, int replyLength);
// Two lines: "-> hex  meaning" and "<- hex  meaning  => result".
QString traceLines(const Exchange& exchange);

} // namespace qx::host

#endif
