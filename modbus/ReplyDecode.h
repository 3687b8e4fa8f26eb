// The decoding of a good read reply into the local values. Bytes and
// records in, values out: no I/O, no lock.
#ifndef QX_MODBUS_REPLY_DECODE_H
#define QX_MODBUS_REPLY_DECODE_H

#include "Tovrena_QX_Series.h"
#include "registers/RegisterImage.h"
#include "registers/StationValueList.h"

#include <QByteArray>

namespace qx {

// Copies the data of a good read reply into the image (one station) or the
// per-station values. Writes only inside the frame's area and reads only
// inside the reply, whatever the frame's fields say; elements outside the
// area create no per-station record.
void ReplyDecode(const RequestFrame& frame, const QByteArray& reply, bool multiStation,
                 RegisterImage& image, StationValueList& stationValues);

} // namespace qx

#endif
