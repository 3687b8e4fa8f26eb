// One-shot reads: a single variable normalised, cut into pieces of at most
// one request and queued without repeating a piece that is still waiting.
#ifndef QX_PLANNING_ONCE_READ_H
#define QX_PLANNING_ONCE_READ_H

#include "Tovrena_QX_Series.h"
#include "planning/ReadPlan.h"

#include <QList>
#include <QtGlobal>

namespace qx {

// The pieces of one request: `pieces` cuts from `start`, `step` elements
// apart, each `fullCount` long but the last, which is `lastCount` long.
struct OnceReadCut {
    qint64 start = 0;
    qint64 step = 0;
    qint64 pieces = 0;
    int fullCount = 0;
    int lastCount = 0;

    int pieceStart(qint64 i) const { return static_cast<int>(start + i * step); }
    int pieceCount(qint64 i) const { return i + 1 < pieces ? fullCount : lastCount; }
};

// Prepares the caller's record for cutting: the zero words cleared, the
// default station in single-station mode, and in a bit area the start
// rounded down to a byte and the count in bytes, floor(((S mod 8) + N) / 8)
// + 1, one byte more than the bits need when they end on a byte boundary.
// Word areas and unknown names keep start and count. Needs startAddress >= 0.
void normaliseOnceRead(VarInfo& var, const PlanSettings& settings);

// The cut of a normalised record into pieces of at most blockSize words or
// bytes, and at most what one read carries (125 words, 250 bytes), bit
// pieces 8 bits a byte apart. Elements past the area's addressableEnd are
// left out. No pieces for a blockSize below 1.
OnceReadCut cutOnceRead(const VarInfo& normalised, int blockSize);

// The six fields that make two queued pieces the same piece.
bool isSamePiece(const VarInfo& a, const VarInfo& b);

// Writes each piece in turn into `record` and appends a copy to `list`
// unless the same piece is waiting there or the list holds `listLimit`
// entries. The record is left holding the last piece.
void queueOncePieces(QList<VarInfo>& list, VarInfo& record, const OnceReadCut& cut, int listLimit);

} // namespace qx

#endif
