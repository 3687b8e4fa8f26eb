// A polled variable as the table, the log and the report show it: its
// values in its format, its raw words, where it lives on the wire, and how
// fresh it is.
#ifndef QX_HOST_VARIABLE_VIEW_H
#define QX_HOST_VARIABLE_VIEW_H

#include "exchange/HostLoop.h"
#include "ledger/Freshness.h"
#include "report/ValueFormat.h"

#include <QString>

#include <vector>

namespace qx::host {

// The cached elements: bits as 0/1, words unsigned.
std::vector<std::uint16_t> rawValues(const HostLoop& loop, const Variable& variable);
// The values in the variable's format; one per bit of a bit variable.
std::vector<ShownValue> shownValues(const HostLoop& loop, const Variable& variable, ByteOrder order);
// Words given for `target` (a write's, a one-shot read's) in its format.
std::vector<ShownValue> shownWords(const Variable& target, const QVector<int>& words, ByteOrder order);
// Joined with spaces, for the log.
std::string joinedValues(const std::vector<ShownValue>& values);
// "ok", "stale 14 s" or "never read", with the short cause while not ok:
// "stale 14 s: bad CRC".
QString freshnessText(const VariableFreshness& freshness, Clock::time_point now);
// Milliseconds since the last good read; -1 when never read.
qint64 ageMs(const VariableFreshness& freshness, Clock::time_point now);

} // namespace qx::host

#endif
