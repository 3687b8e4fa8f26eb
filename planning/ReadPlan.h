// Read planning: the host's variables turned into read blocks, each one
// Modbus read request. Pure functions over values, so the driver calls them
// under its list mutex and tests and fuzzers call them on their own.
#ifndef QX_PLANNING_READ_PLAN_H
#define QX_PLANNING_READ_PLAN_H

#include "Tovrena_QX_Series.h"
#include "registers/RegisterArea.h"

#include <QList>
#include <QtGlobal>

#include <algorithm>

namespace qx {

// What planning takes from ComInfo, read once at the start of a call.
struct PlanSettings {
    int blockSize = 0;      // words, or bytes of 8 bits, per request
    int defaultStation = 0; // station of every record in single-station mode
    bool multiStation = false;
    int comRef1 = 0;        // copied into every block
    int comRef2 = 0;
};

PlanSettings planSettings(const ComInfo& info);

// First address of an area that no request can name: the request carries
// base + address in 16 bits, so an element beyond 0xFFFF - base would be read
// from some other register. Unknown names count as base 0.
qint64 addressableEnd(const RegisterArea* area);

// Largest number of elements one request may cover: bits in a bit area,
// words in a word area. blockSize sets it, within the function's own limit.
inline qint64 pieceLimit(const RegisterArea& area, int blockSize)
{
    return area.isBit() ? std::min<qint64>(qint64{8} * blockSize, kMaxReadBits)
                        : std::min<qint64>(blockSize, kMaxReadRegisters);
}

// Whether a bit variable is cut from the first bit of its byte instead of
// its own start. A bit block starts on the byte of its first piece, up to 7
// bits before it, so a block of blockSize bytes may need one byte more; where
// function 1's limit sets the piece limit, that byte would pass the limit.
// Cut from their byte, the pieces start on byte boundaries and never do.
inline bool cutsFromByte(const RegisterArea& area, int blockSize)
{
    return area.isBit() && qint64{8} * blockSize + 7 > kMaxReadBits;
}

// The cyclic read list for the host's variables: per area (single-station
// mode, in the areas' planOrder) or per area and station (multi-station mode,
// in order of first occurrence), each variable cut into pieces of at most one
// request, sorted by start and merged into as few blocks as the limit allows.
// Variables of unknown areas, with a count below 1 or a negative start are
// left out, as are their elements past addressableEnd. A blockSize below 1
// plans nothing.
QList<VarInfo> planReadBlocks(const QList<AddrInfo>& vars, const PlanSettings& settings);

} // namespace qx

#endif
