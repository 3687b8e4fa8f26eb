// Checking of a register address typed in the host's screen editor. Reads
// only the area table: no driver state, no lock, callable from any thread.
#ifndef QX_ADDRESSING_ADDRESS_CHECK_H
#define QX_ADDRESSING_ADDRESS_CHECK_H

#include <QString>

namespace qx {

// The text as a base-10 number (QString::toInt), or -1 when it is none.
int addressFromText(const QString& addressText);

// Empty text when the address is acceptable, else the message of the first
// failing rule: area kind against addressType (0 bit, 1 word), empty text,
// a space in the text, the range [0, lastAddress] for address + span, an
// unknown area. `address` receives the parsed number once the text has passed
// the first three rules and is untouched otherwise. language 0 Chinese,
// 1 English, other: empty text whatever the verdict.
QString checkAddress(const QString& areaName, const QString& addressText, int& address, int span,
                     int language, int addressType);

} // namespace qx

#endif
