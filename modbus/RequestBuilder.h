// Request frames for the send queue: one Modbus RTU read or write request per
// list entry, with what its reply must look like. Bytes and records in,
// frames out: no I/O, no lock.
#ifndef QX_MODBUS_REQUEST_BUILDER_H
#define QX_MODBUS_REQUEST_BUILDER_H

#include "Tovrena_QX_Series.h"

#include <QList>

namespace qx {

// What a builder made of an entry.
enum class BuildResult {
    Queued,    // one frame appended to the send queue, framesDone 0, framesTotal 1
    LocalOnly, // a write to an area the PLC is not written in (X, AI): no frame
    NoFrame,   // an area outside the 13, a count past the function's limit (125
               // words or 250 bytes of bits read, 123 words written) or below 0,
               // or a write reaching past its area
};

// Appends a copy of the frame at the tail of the queue.
void QueueFrame(QList<RequestFrame>& sendQueue, const RequestFrame& frame);

// Function 1 for a bit area (8 x count bits), 3 for a word area (count words).
// No frame for a count past the function's limit or below 0; otherwise the
// values are not validated: address and station are cut to their width on
// the line.
BuildResult BuildReadRequest(const VarInfo& entry, QList<RequestFrame>& sendQueue, ComInfo& comInfo);

// Function 5 for one bit, 6 for one word, 16 for any other count of words.
// Value bytes that `data` lacks are sent as 0. Mirroring the value into the
// local copy is the caller's part.
BuildResult BuildWriteRequest(const VarInfo& entry, QList<RequestFrame>& sendQueue, ComInfo& comInfo);

} // namespace qx

#endif
