/*
 * Turns one variable into read entries that each fit a single request. The record is normalised
 * first, the cut is worked out from it as plain numbers, and the pieces then pass through the same
 * record into the list. Duplicates are found by scanning that list, so no other state is kept.
 */
#include "planning/OnceRead.h"
#include "registers/OwnedCopy.h"

#include <algorithm>

namespace qx {

namespace {

// Rounds towards minus infinity, also for a negative count.
qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

bool holdsPiece(const QList<VarInfo>& list, const VarInfo& piece)
{
    return std::any_of(list.begin(), list.end(), [&](const VarInfo& entry) { return isSamePiece(entry, piece); });
}

} // namespace

void normaliseOnceRead(VarInfo& var, const PlanSettings& settings)
{
    var.zeroWord1 = 0;
    var.zeroWord2 = 0;
    if (!settings.multiStation)
        var.station = settings.defaultStation;
    const RegisterArea* area = findArea(var.areaName);
    if (!area || !area->isBit())
        return;
    const int offset = var.startAddress % 8;
    var.startAddress -= offset;
    // Start 13 with 10 bits gives offset 5, start 8 and 15 / 8 + 1 = 2 bytes, covering bits 8 to
    // 23. The count changes from bits to bytes here, so a second pass over the same record would
    // shrink it wrongly.
    var.count = static_cast<int>(floorDiv(qint64{offset} + var.count, 8) + 1);
}

OnceReadCut cutOnceRead(const VarInfo& normalised, int blockSize)
{
    OnceReadCut cut;
    const RegisterArea* area = findArea(normalised.areaName);
    const qint64 end = addressableEnd(area);
    // The empty cut has 0 pieces, so queueing it adds nothing and leaves the record as it was.
    if (blockSize < 1 || normalised.count < 1 || normalised.startAddress < 0 || normalised.startAddress >= end)
        return cut;
    const qint64 unit = area && area->isBit() ? 8 : 1;
    const qint64 count = std::min<qint64>(normalised.count, (end - normalised.startAddress) / unit);
    // Unknown names are cut like words; they make no request anyway.
    const qint64 piece = std::min(blockSize, area ? area->maxReadCount() : kMaxReadRegisters);
    cut.start = normalised.startAddress;
    cut.step = unit * piece;
    // Rounds up: 300 words at blockSize 200 are cut by 125 into 3 pieces, the last 300 - 250 = 50
    // long.
    cut.pieces = (count + piece - 1) / piece;
    cut.fullCount = static_cast<int>(piece);
    cut.lastCount = static_cast<int>(count - (cut.pieces - 1) * piece);
    return cut;
}

// The same registers under another category or itemId are a different piece and are queued as
// well.
bool isSamePiece(const VarInfo& a, const VarInfo& b)
{
    return a.category == b.category && a.itemId == b.itemId && a.station == b.station
        && a.startAddress == b.startAddress && a.count == b.count && a.areaName == b.areaName;
}

void queueOncePieces(QList<VarInfo>& list, VarInfo& record, const OnceReadCut& cut, int listLimit)
{
    for (qint64 i = 0; i < cut.pieces; ++i) {
        // Once the list is full no later piece can be queued: only the last
        // one is still written into the record.
        if (list.size() >= listLimit)
            i = cut.pieces - 1;
        record.startAddress = cut.pieceStart(i);
        record.count = cut.pieceCount(i);
        if (list.size() < listLimit && !holdsPiece(list, record))
            list.append(ownedRecord(record));
    }
}

} // namespace qx
