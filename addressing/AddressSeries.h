// Addresses of the copies of an object that the host's editor copies many
// times at once. Reads only the area table: no driver state, no lock,
// callable from any thread.
#ifndef QX_ADDRESSING_ADDRESS_SERIES_H
#define QX_ADDRESSING_ADDRESS_SERIES_H

#include <QString>
#include <QStringList>
#include <QVector>

namespace qx {

// Most copies one call serves. Four times the largest area (V, 14847 words),
// far beyond any screen; a larger request would only build millions of
// entries held at the last address, and at 2^31 it would exhaust memory.
inline constexpr int kMaxSeriesCopies = 65536;

// Empties both outputs, then appends, for i = 1 .. copies, the address
// startAddress + i * step as decimal text and as number. An address past the
// area's last address (a sum beyond 32 bits included) is replaced by the last
// address, one below 0 by 0; either replacement makes the result the question
// for `language` (0 Chinese, 1 English, other: empty). An unknown area, copies
// below 1 or above kMaxSeriesCopies give empty outputs and an empty result.
QString buildAddressSeries(const QString& areaName, int startAddress, int copies, int step,
                           QStringList& addressTexts, QVector<int>& addresses, int language);

} // namespace qx

#endif
