#include "planning/ReadPlan.h"

#include "planning/PieceFiler.h"
#include "registers/OwnedCopy.h"

#include <algorithm>
#include <vector>

namespace qx {

namespace {

constexpr int kStations = 256; // AddrInfo::station is one byte

constexpr bool planOrderIsAPermutation()
{
    int seen = 0;
    for (const RegisterArea& area : kRegisterAreas) {
        if (area.planOrder < 0 || area.planOrder >= kAreaCount || (seen >> area.planOrder & 1) != 0)
            return false;
        seen |= 1 << area.planOrder;
    }
    return true;
}
static_assert(planOrderIsAPermutation(), "every area has its own place in a single-station read list");

// Pieces that may be merged with each other: one area, one station.
struct Group {
    const RegisterArea* area = nullptr;
    int station = 0;
    std::vector<Member> members; // in filing order
};

// Single-station mode: one group per area, standing in planOrder, all
// going to the default station.
std::vector<Group> areaGroups(const PlanSettings& settings)
{
    std::vector<Group> groups(kAreaCount);
    for (const RegisterArea& area : kRegisterAreas) {
        Group& group = groups[static_cast<std::size_t>(area.planOrder)];
        group.area = &area;
        group.station = settings.defaultStation;
    }
    return groups;
}

// Multi-station mode: groups appear as their (area, station) first occurs;
// `groupOf` maps each pair to its group, -1 until it has one.
Group& stationGroup(std::vector<Group>& groups, std::vector<int>& groupOf, const RegisterArea& area, int station)
{
    int& slot = groupOf[static_cast<std::size_t>(areaIndex(area) * kStations + station)];
    if (slot < 0) {
        slot = static_cast<int>(groups.size());
        groups.push_back(Group{&area, station, {}});
    }
    return groups[static_cast<std::size_t>(slot)];
}

// The host's variables sorted into their groups, with what a request cannot
// name left out.
std::vector<Group> fileMembers(const QList<AddrInfo>& vars, const PlanSettings& settings)
{
    std::vector<Group> groups;
    std::vector<int> groupOf;
    if (settings.multiStation)
        groupOf.assign(static_cast<std::size_t>(kAreaCount * kStations), -1);
    else
        groups = areaGroups(settings);
    for (int i = 0; i < vars.size(); ++i) {
        const AddrInfo& var = vars.at(i);
        const RegisterArea* area = findArea(var.areaName);
        if (!area || var.count < 1 || var.startAddress < 0 || var.startAddress >= addressableEnd(area))
            continue;
        const int lead = cutsFromByte(*area, settings.blockSize) ? var.startAddress % 8 : 0;
        const int start = var.startAddress - lead;
        const qint64 count = std::min<qint64>(qint64{var.count} + lead, addressableEnd(area) - start);
        Group& group = settings.multiStation ? stationGroup(groups, groupOf, *area, var.station)
                                             : groups[static_cast<std::size_t>(area->planOrder)];
        group.members.push_back({i, start, static_cast<int>(count)});
    }
    return groups;
}

// Sorts pieces by start, equal starts in the order given. A large group is
// counted into place, in time linear in its pieces and the span of their
// starts (at most the 65,536 addressable ones); a small one, or one spread
// thinly over its span, goes through a stable comparison sort. Both give
// the same order.
class StartSorter {
public:
    void sort(std::vector<Piece>& pieces)
    {
        const auto byStart = [](const Piece& a, const Piece& b) { return a.start < b.start; };
        if (pieces.size() < kCountingMinimum) {
            std::stable_sort(pieces.begin(), pieces.end(), byStart);
            return;
        }
        const auto [lowest, highest] = std::minmax_element(pieces.begin(), pieces.end(), byStart);
        if (qint64{highest->start} - lowest->start >= kCountingSpread * static_cast<qint64>(pieces.size())) {
            std::stable_sort(pieces.begin(), pieces.end(), byStart);
            return;
        }
        const int base = lowest->start;
        // slots_[k] ends as the first place of the pieces starting at base + k.
        slots_.assign(static_cast<std::size_t>(highest->start - base) + 2, 0);
        for (const Piece& piece : pieces)
            ++slots_[static_cast<std::size_t>(piece.start - base) + 1];
        for (std::size_t k = 1; k < slots_.size(); ++k)
            slots_[k] += slots_[k - 1];
        sorted_.resize(pieces.size());
        for (const Piece& piece : pieces)
            sorted_[slots_[static_cast<std::size_t>(piece.start - base)]++] = piece;
        pieces.swap(sorted_);
    }

private:
    static constexpr std::size_t kCountingMinimum = 256;
    static constexpr qint64 kCountingSpread = 8;

    std::vector<std::size_t> slots_;
    std::vector<Piece> sorted_;
};

// The group's pieces, sorted by start. Equal starts keep the filing order in
// single-station mode and reverse it in multi-station mode (the variable
// filed last comes first); the pieces of one variable never share a start.
void sortedPieces(const Group& group, const PlanSettings& settings, PieceFiler& filer, StartSorter& sorter,
                  std::vector<Piece>& pieces)
{
    pieces.clear();
    filer.startGroup(pieceLimit(*group.area, settings.blockSize));
    if (settings.multiStation) {
        for (auto member = group.members.rbegin(); member != group.members.rend(); ++member)
            filer.file(*member, pieces);
    } else {
        for (const Member& member : group.members)
            filer.file(member, pieces);
    }
    sorter.sort(pieces);
}

VarInfo readBlock(const AddrInfo& opener, int station, const PlanSettings& settings)
{
    VarInfo block;
    block.category = 0;
    block.itemId = -1;
    block.access = 0;
    block.comRef1 = settings.comRef1;
    block.comRef2 = settings.comRef2;
    block.areaName = opener.areaName;
    block.auxText = opener.auxText;
    block.station = station;
    return ownedRecord(block);
}

qint64 ceilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }

// Merges one group's sorted pieces into blocks appended to `blocks`. A bit
// block starts on a byte boundary and counts whole bytes, so `unit` is 8
// there and 1 for words. Only the last block grows; a piece it cannot take
// opens the next one at the piece's own start.
void mergePieces(const Group& group, const std::vector<Piece>& pieces, const QList<AddrInfo>& vars,
                 const PlanSettings& settings, QList<VarInfo>& blocks)
{
    const qint64 limit = pieceLimit(*group.area, settings.blockSize);
    const qint64 unit = group.area->isBit() ? 8 : 1;
    qint64 blockStart = 0;
    qint64 blockEnd = 0; // first element after the block's last unit
    bool open = false;
    for (const Piece& piece : pieces) {
        const qint64 start = piece.start;
        const qint64 end = start + piece.count;
        if (open && start < blockEnd && end <= blockEnd)
            continue; // already read by the block
        qint64 span = end - blockStart;
        if (!open || span > limit) {
            blocks.append(readBlock(vars.at(piece.source), group.station, settings));
            blockStart = start - start % unit;
            blocks.last().startAddress = static_cast<int>(blockStart);
            span = end - blockStart;
            open = true;
        }
        const qint64 units = ceilDiv(span, unit);
        blocks.last().count = static_cast<int>(units);
        blockEnd = blockStart + units * unit;
    }
}

} // namespace

PlanSettings planSettings(const ComInfo& info)
{
    return {info.blockSize, info.defaultStation, info.multiStation != 0, info.comRef1, info.comRef2};
}

qint64 addressableEnd(const RegisterArea* area)
{
    return 0x10000 - (area ? area->modbusBase : 0);
}

QList<VarInfo> planReadBlocks(const QList<AddrInfo>& vars, const PlanSettings& settings)
{
    QList<VarInfo> blocks;
    if (settings.blockSize < 1)
        return blocks;
    const std::vector<Group> groups = fileMembers(vars, settings);
    PieceFiler filer;
    StartSorter sorter;
    std::vector<Piece> pieces;
    for (const Group& group : groups) {
        if (group.members.empty())
            continue;
        sortedPieces(group, settings, filer, sorter, pieces);
        mergePieces(group, pieces, vars, settings, blocks);
    }
    return blocks;
}

} // namespace qx
