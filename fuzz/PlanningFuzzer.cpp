// Fuzz target: the read planners, ReCreatReadVarList and AddListOnceReadVar,
// with any list of AddrInfo records (any area name, start, count, station),
// any blockSize and either station mode.
//
// Checked: every block is one request the PLC accepts (start, count and
// bounds, bit blocks on whole bytes), blocks stand in their groups' order
// and never mix stations, every element of every variable a request can name
// is read by a block of its group, and the cycle counters reset as they
// should. One-shot pieces are request-sized, queued once, within the list's
// bound, and cover what was asked.
#include "FuzzSupport.h"
#include "driver/DriverTestAccess.h"
#include "driver/HostFields.h"
#include "planning/ReadPlan.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

using qx::RegisterArea;
using qxfuzz::FuzzInput;

constexpr int kMaxSteps = 24;
constexpr int kMaxVars = 48;
// One-shot requests with at most this many pieces are checked piece by piece.
constexpr qint64 kCheckedPieces = 64;

qint64 unitOf(const RegisterArea* area) { return area && area->isBit() ? 8 : 1; }
// The most one read carries; unknown names are cut like words.
int readLimit(const RegisterArea* area) { return area ? area->maxReadCount() : qx::kMaxReadRegisters; }

// Two one-shot pieces are the same when keys, station, area, start and count are.
bool samePiece(const VarInfo& a, const VarInfo& b)
{
    return a.category == b.category && a.itemId == b.itemId && a.station == b.station && a.areaName == b.areaName
        && a.startAddress == b.startAddress && a.count == b.count;
}

class PlanRun {
public:
    explicit PlanRun(FuzzInput& in) : in_(in)
    {
        info_.blockSize = blockSize();
        info_.defaultStation = in.number();
        info_.multiStation = in.byte() % 2;
        info_.comRef1 = in.signedByte();
        info_.comRef2 = in.signedByte();
        driver_.setComInfo(&info_);
    }

    void run()
    {
        for (int step = 0; step < kMaxSteps && !in_.exhausted(); ++step) {
            switch (in_.byte() % 4) {
            case 0: rebuild(in_.byte() % (kMaxVars + 1)); break;
            case 1: rebuild(0); break;
            case 2:
                for (int n = in_.byte() % 8; n >= 0; --n)
                    onceRead();
                break;
            default:
                info_.blockSize = blockSize();
                info_.multiStation = in_.byte() % 2;
                break;
            }
            QX_FUZZ_CHECK(inside_.onceReadList().size() <= kListLimit);
        }
    }

private:
    bool multi() const { return info_.multiStation != 0; }

    int blockSize()
    {
        switch (in_.byte() % 4) {
        case 0: return in_.byte() % 64;
        case 1: return in_.byte() % 8 + 1;
        case 2: return in_.number();
        default: return in_.i32();
        }
    }

    // The group a variable or block belongs to: its area, and its station
    // in multi-station mode.
    int groupOf(const RegisterArea& area, int station) const
    {
        return qx::areaIndex(area) * 256 + (multi() ? station : 0);
    }

    void rebuild(int n)
    {
        QList<AddrInfo> vars;
        for (int i = 0; i < n; ++i) {
            AddrInfo var;
            var.areaName = in_.areaName();
            var.startAddress = in_.number();
            var.count = in_.number();
            var.station = static_cast<quint8>(in_.byte() % 4);
            var.auxText = QString::number(i);
            vars.append(var);
        }
        qx::storeShared(info_.cycleDone, 1);
        inside_.scanCount() = 3;
        const int result = driver_.reCreatReadVarList(vars);
        QX_FUZZ_CHECK(result == inside_.readList().size());
        if (vars.isEmpty()) {
            QX_FUZZ_CHECK(result == 0 && info_.cycleDone == 1 && inside_.scanCount() == 3);
            return;
        }
        QX_FUZZ_CHECK(info_.cycleDone == 0 && inside_.scanCount() == 0);
        if (info_.blockSize < 1)
            QX_FUZZ_CHECK(result == 0);
        checkBlocks(vars);
    }

    // Per group, the elements its blocks read, as sorted disjoint ranges
    // [first, end).
    using Ranges = std::vector<std::pair<qint64, qint64>>;

    void checkBlocks(const QList<AddrInfo>& vars)
    {
        std::vector<int> groupOrder; // groups in the order the list holds them
        std::map<int, Ranges> read;
        for (const VarInfo& block : inside_.readList()) {
            const RegisterArea* area = qx::findArea(block.areaName);
            QX_FUZZ_CHECK(area != nullptr && block.category == 0 && block.itemId == -1 && block.access == 0);
            QX_FUZZ_CHECK(block.comRef1 == info_.comRef1 && block.comRef2 == info_.comRef2 && block.data.isEmpty());
            QX_FUZZ_CHECK(multi() ? block.station >= 0 && block.station < 256 : block.station == info_.defaultStation);
            const qint64 unit = unitOf(area);
            const qint64 first = block.startAddress;
            const qint64 end = first + unit * block.count;
            QX_FUZZ_CHECK(first >= 0 && first % unit == 0 && end <= qx::addressableEnd(area));
            QX_FUZZ_CHECK(block.count >= 1 && block.count <= qint64{info_.blockSize} + (unit > 1 ? 1 : 0));
            QX_FUZZ_CHECK(block.count <= area->maxReadCount());
            const int group = groupOf(*area, block.station);
            if (groupOrder.empty() || groupOrder.back() != group) {
                // A group's blocks stand together, in single-station mode in
                // the areas' plan order.
                QX_FUZZ_CHECK(read.count(group) == 0);
                if (!multi() && !groupOrder.empty())
                    QX_FUZZ_CHECK(qx::kRegisterAreas[static_cast<std::size_t>(groupOrder.back() / 256)].planOrder
                                  < area->planOrder);
                groupOrder.push_back(group);
            }
            // Blocks open in the order of their starts.
            Ranges& ranges = read[group];
            QX_FUZZ_CHECK(ranges.empty() || ranges.back().first <= first);
            if (!ranges.empty() && first <= ranges.back().second)
                ranges.back().second = qMax(ranges.back().second, end);
            else
                ranges.emplace_back(first, end);
        }
        checkCoverage(vars, groupOrder, read);
    }

    // Every element a request can name of every variable that counts is read
    // by some block of its group; groups of multi-station mode come in the
    // order their variables first do.
    void checkCoverage(const QList<AddrInfo>& vars, const std::vector<int>& groupOrder,
                       const std::map<int, Ranges>& read)
    {
        std::vector<int> firstSeen;
        std::set<int> seen;
        for (const AddrInfo& var : vars) {
            const RegisterArea* area = qx::findArea(var.areaName);
            const qint64 end = qx::addressableEnd(area);
            if (!area || var.count < 1 || var.startAddress < 0 || var.startAddress >= end || info_.blockSize < 1)
                continue;
            const int group = groupOf(*area, var.station);
            if (seen.insert(group).second)
                firstSeen.push_back(group);
            const auto found = read.find(group);
            QX_FUZZ_CHECK(found != read.end());
            const Ranges& ranges = found->second;
            const qint64 first = var.startAddress;
            const qint64 last = qMin<qint64>(first + var.count, end);
            auto after = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(first, end));
            QX_FUZZ_CHECK(after != ranges.begin());
            --after;
            QX_FUZZ_CHECK(after->first <= first && last <= after->second);
        }
        QX_FUZZ_CHECK(firstSeen.size() == groupOrder.size());
        if (multi())
            QX_FUZZ_CHECK(firstSeen == groupOrder);
    }

    void onceRead()
    {
        VarInfo var;
        var.category = in_.byte() % 3;
        var.itemId = in_.byte() % 3;
        var.areaName = in_.areaName();
        var.startAddress = in_.number();
        var.count = in_.number();
        var.station = in_.byte() % 3;
        var.zeroWord1 = in_.signedByte();
        const VarInfo asked = var;
        const int before = inside_.onceReadList().size();
        const int result = driver_.addListOnceReadVar(var);
        if (asked.startAddress < 0) {
            QX_FUZZ_CHECK(result == 0 && inside_.onceReadList().size() == before);
            QX_FUZZ_CHECK(var.startAddress == asked.startAddress && var.count == asked.count
                          && var.station == asked.station && var.zeroWord1 == asked.zeroWord1);
            return;
        }
        QX_FUZZ_CHECK(result == inside_.onceReadList().size() && result >= before && result <= kListLimit);
        for (int i = before; i < result; ++i)
            checkPiece(inside_.onceReadList().at(i), asked, i);
        checkCut(asked, var);
    }

    // A queued piece: one request's worth, the caller's keys, the station
    // the mode gives, not the same piece as any other in the list.
    QX_FUZZ_UNTRACED void checkPiece(const VarInfo& piece, const VarInfo& asked, int index)
    {
        const RegisterArea* area = qx::findArea(piece.areaName);
        const qint64 unit = unitOf(area);
        QX_FUZZ_CHECK(piece.category == asked.category && piece.itemId == asked.itemId && piece.zeroWord1 == 0);
        QX_FUZZ_CHECK(piece.station == (multi() ? asked.station : info_.defaultStation));
        QX_FUZZ_CHECK(piece.startAddress >= 0 && piece.startAddress % unit == 0);
        QX_FUZZ_CHECK(piece.count >= 1 && piece.count <= qMin(info_.blockSize, readLimit(area)));
        QX_FUZZ_CHECK(piece.startAddress + unit * piece.count <= qx::addressableEnd(area));
        for (int j = 0; j < inside_.onceReadList().size(); ++j)
            QX_FUZZ_CHECK(j == index || !samePiece(inside_.onceReadList().at(j), piece));
    }

    // The pieces of the request, derived here from the rule: a bit request
    // from its byte on, in whole bytes with one to spare when the bits end
    // on a byte boundary; cut every blockSize units, or the most one read
    // carries when that is less; clipped to what a request can name. Unless
    // the list filled up, each one is waiting.
    QX_FUZZ_UNTRACED void checkCut(const VarInfo& asked, const VarInfo& record)
    {
        const RegisterArea* area = qx::findArea(asked.areaName);
        const qint64 unit = unitOf(area);
        const qint64 end = qx::addressableEnd(area);
        const qint64 block = qMin(info_.blockSize, readLimit(area));
        const qint64 offset = asked.startAddress % unit;
        const qint64 start = asked.startAddress - offset;
        if (asked.count < 1 || block < 1 || start >= end)
            return;
        const qint64 units = unit > 1 ? (offset + asked.count) / 8 + 1 : asked.count;
        const qint64 count = qMin(units, (end - start) / unit);
        const qint64 pieces = (count + block - 1) / block;
        const qint64 lastCount = count - (pieces - 1) * block;
        QX_FUZZ_CHECK(record.startAddress == start + (pieces - 1) * block * unit && record.count == lastCount);
        if (pieces > kCheckedPieces || inside_.onceReadList().size() >= kListLimit)
            return;
        VarInfo piece = record;
        for (qint64 i = 0; i < pieces; ++i) {
            piece.startAddress = static_cast<int>(start + i * block * unit);
            piece.count = static_cast<int>(i + 1 < pieces ? block : lastCount);
            bool waiting = false;
            for (const VarInfo& entry : inside_.onceReadList())
                waiting = waiting || samePiece(entry, piece);
            QX_FUZZ_CHECK(waiting);
        }
    }

    FuzzInput& in_;
    ComInfo info_{};
    Tovrena_QX_Series driver_;
    DriverTestAccess inside_{driver_};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    PlanRun(in).run();
    return 0;
}
