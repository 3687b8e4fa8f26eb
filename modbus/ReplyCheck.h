// Replies from the line: the check of a reply against the frame it answers
// (length and CRC only) and the decoding of a good read into the local
// values. Bytes and records in, codes and values out: no I/O, no lock.
#ifndef QX_MODBUS_REPLY_CHECK_H
#define QX_MODBUS_REPLY_CHECK_H

#include "Tovrena_QX_Series.h"
#include "registers/RegisterImage.h"
#include "registers/StationValueList.h"

#include <QByteArray>

namespace qx {

// The driver's result codes. A failure code is its base plus the category
// offset of the entry served.
enum ErrorCode : int {
    CodeSuccess = 1,
    CodeBadReply = 11,    // expected length, but a wrong CRC or an access other than read or write
    CodeNoReply = 41,     // nothing arrived where a reply was expected
    CodeWrongLength = 71, // any other length, exception replies and replies to a broadcast included
};

// The largest category that is added to a failure code; any other adds 0.
inline constexpr int kLastCodedCategory = 11;

inline int categoryOffset(int category)
{
    return category >= 0 && category <= kLastCodedCategory ? category : 0;
}

struct ReplyOutcome {
    int code;    // an ErrorCode value, category offset included
    bool decode; // a good reply to a read: its data are to be decoded
};

// Judges the bytes received for `frame`. Looks at the length and the CRC
// only; station, function and byte-count bytes are not compared.
ReplyOutcome ReplyCheck(const RequestFrame& frame, const QByteArray& reply);

// Copies the data of a good read reply into the image (one station) or the
// per-station values. Writes only inside the frame's area and reads only
// inside the reply, whatever the frame's fields say; elements outside the
// area create no per-station record.
void ReplyDecode(const RequestFrame& frame, const QByteArray& reply, bool multiStation,
                 RegisterImage& image, StationValueList& stationValues);

} // namespace qx

#endif
