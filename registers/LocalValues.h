// The local copy of the PLC's values as the host reads and writes it: the
// register image with one PLC on the line, the per-station values with
// several. Plain functions over the two stores; the caller holds the lock
// that guards them.
#ifndef QX_REGISTERS_LOCAL_VALUES_H
#define QX_REGISTERS_LOCAL_VALUES_H

#include "registers/RegisterArea.h"
#include "registers/RegisterImage.h"
#include "registers/StationValueList.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace qx {

// The value store: the image and the per-station records side by side, as
// the mode in use picks one of them for every call.
struct LocalValues {
    RegisterImage image;
    StationValueList stations;
};

// Largest value array a read may produce; a count beyond it is refused.
inline constexpr qint64 kMaxValueBytes = qint64{1} << 30;

// Writes `count` values (one byte per bit, two per word, low byte first)
// from `address` into out[0...], which must hold them. In multi-station
// mode one record per word and per group of eight bits is looked up, and
// created when missing; elements outside the area read as 0 and create no
// record.
void readLocalValues(LocalValues& values, bool multiStation, const RegisterArea& area, int address,
                     int station, int count, char* out);

// Values of one write, as the host gives them: `count` elements from
// `first`, `data` one byte per bit (1 = on) or two per word.
struct LocalWrite {
    int station;
    int first;
    int count;
    const QByteArray& data;
};

// Puts a write's values into the image (one station) or the per-station
// records. Elements outside the area are not written.
void writeLocalValues(LocalValues& values, bool multiStation, const RegisterArea& area, const LocalWrite& write);

// One write request's share of a write: `count` elements from `start`, with
// their value bytes.
struct WritePiece {
    int start;
    int count;
    QByteArray data;
};

// Cuts a write of `count` elements from `address` into pieces, one per bit
// or `blockSize` words each (at most the 123 of function 16), and hands
// each to `file`; the result is what
// the last call of `file` returned, 0 when there was none. Source bytes
// beyond `data` are sent as 0. Elements past the area's end are left out:
// on the PLC they would be the next area's registers. A count or a word
// blockSize below 1 or an address past the area's end gives no piece.
int cutWritePieces(const RegisterArea& area, int address, const QByteArray& data, int count, int blockSize,
                   const std::function<int(const WritePiece&)>& file);

} // namespace qx

#endif
