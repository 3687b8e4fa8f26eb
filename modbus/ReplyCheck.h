// The check of a reply from the line against the frame it answers: length
// and CRC only. Bytes and records in, a code out: no I/O, no lock.
#ifndef QX_MODBUS_REPLY_CHECK_H
#define QX_MODBUS_REPLY_CHECK_H

#include "Tovrena_QX_Series.h"
#include "modbus/ErrorCode.h"

#include <QByteArray>

namespace qx {

struct ReplyOutcome {
    int code;    // an ErrorCode value, category offset included
    bool decode; // a good reply to a read: its data are to be decoded
};

// Judges the bytes received for `frame`. Looks at the length and the CRC
// only; station, function and byte-count bytes are not compared.
ReplyOutcome ReplyCheck(const RequestFrame& frame, const QByteArray& reply);

} // namespace qx

#endif
