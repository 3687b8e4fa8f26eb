// The planner against a plain reading of the rules: every piece kept, groups
// found by searching, each merge step written out for words and for bits.
// Random host lists full of repeats, long variables and ties must give the
// same blocks, with the same opener's auxText.
#include "PlanCases.h"
#include "planning/ReadPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace qx;

namespace {

// The pieces that may merge with each other: one area, and in multi-station mode one station. The
// area is compared by address, so equal areas must share one table entry.
struct RefGroup {
    const RegisterArea* area;
    int station;
    QList<VarInfo> pieces;
};

// Finds the group by linear search or appends it, which keeps new groups in order of first
// occurrence. Single-station mode ignores the station. The returned reference holds only until the
// next append to groups.
RefGroup& refGroup(QList<RefGroup>& groups, const RegisterArea* area, int station, bool multiStation)
{
    for (RefGroup& group : groups) {
        if (group.area == area && (!multiStation || group.station == station))
            return group;
    }
    groups.append(RefGroup{area, station, {}});
    return groups.last();
}

// Expects pieces sorted by start. The open block is out's last entry; the first piece of a group
// always opens a new one, so a block of the previous group is never extended. With limit 32, V0+4
// and V10+2 span 12 words and become V0+12, the gap read along.
void refMergeWords(const QList<VarInfo>& pieces, int limit, QList<VarInfo>& out)
{
    int blockStart = 0;
    int blockLength = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const VarInfo& p = pieces.at(i);
        const int end = blockStart + blockLength;
        if (i > 0 && p.startAddress < end && p.startAddress + p.count <= end)
            continue;
        const int span = p.startAddress + p.count - blockStart;
        if (i == 0 || span > limit) {
            // The whole piece is copied, so the opener's auxText stays with the block; later
            // pieces change only its count.
            out.append(p);
            blockStart = p.startAddress;
            blockLength = p.count;
        } else {
            blockLength = span;
            out.last().count = span;
        }
    }
}

// As for words, but block starts are in bits and block counts in bytes. X3+20 at limit 8 arrives
// as X3+8, X11+8 and X19+4. The first opens bytes 0 and 1; the second ends at 19, past bit 16, and
// spans more than 8, so it opens X8+2; the third ends at 23, inside the bits covered up to 24, and
// adds nothing.
void refMergeBits(const QList<VarInfo>& pieces, int limit, QList<VarInfo>& out)
{
    int blockStart = 0;
    int blockBytes = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const VarInfo& p = pieces.at(i);
        const int end = blockStart + 8 * blockBytes;
        if (i > 0 && p.startAddress < end && p.startAddress + p.count <= end)
            continue;
        const int span = p.startAddress + p.count - blockStart;
        if (i == 0 || span > limit) {
            VarInfo block = p;
            blockStart = p.startAddress / 8 * 8;
            // Counts the bits before the piece too: X3+16 needs (3 + 16 + 7) / 8 = 3 bytes, one
            // more than a blockSize of 2.
            blockBytes = (p.startAddress % 8 + p.count + 7) / 8;
            block.startAddress = blockStart;
            block.count = blockBytes;
            out.append(block);
        } else {
            blockBytes = (span + 7) / 8;
            out.last().count = blockBytes;
        }
    }
}

// 8 x blockSize bits or blockSize words, but never more than function 1
// (2,000 bits) or function 3 (125 words) reads.
int referenceLimit(const RegisterArea& area, int blockSize)
{
    return area.isBit() ? std::min(8 * blockSize, 2000) : std::min(blockSize, 125);
}

// Cuts each usable variable into pieces, files them by group, then sorts and merges group by
// group. Nothing is clipped at the addressable end or guarded against a blockSize below 1, so the
// caller's lists and settings must stay within range.
QList<VarInfo> referencePlan(const QList<AddrInfo>& vars, const PlanSettings& s)
{
    QList<RefGroup> groups;
    // Seeding the areas in planOrder fixes the order of the blocks regardless of the host list;
    // areas without pieces produce no block. In multi-station mode the groups arise as variables
    // arrive.
    if (!s.multiStation) {
        for (int order = 0; order < kAreaCount; ++order) {
            for (const RegisterArea& area : kRegisterAreas) {
                if (area.planOrder == order)
                    groups.append(RefGroup{&area, s.defaultStation, {}});
            }
        }
    }
    for (const AddrInfo& var : vars) {
        const RegisterArea* area = findArea(var.areaName);
        if (!area || var.count < 1 || var.startAddress < 0)
            continue;
        const int limit = referenceLimit(*area, s.blockSize);
        // Where function 1's limit binds, a bit variable is cut from its byte.
        const int lead = area->isBit() && 8 * s.blockSize + 7 > 2000 ? var.startAddress % 8 : 0;
        // With blockSize 250, M3+1998 becomes M0+2001 and is cut into 2,000 bits and 1. Cut from
        // bit 3 it would stay one piece, and its block would need (3 + 1998 + 7) / 8 = 251 bytes.
        const int start = var.startAddress - lead;
        const int count = var.count + lead;
        const int n = count <= limit ? 1 : (count + limit - 1) / limit;
        const int station = s.multiStation ? var.station : s.defaultStation;
        RefGroup& group = refGroup(groups, area, station, s.multiStation);
        for (int i = 0; i < n; ++i) {
            VarInfo piece;
            piece.itemId = -1;
            piece.comRef1 = s.comRef1;
            piece.comRef2 = s.comRef2;
            piece.areaName = var.areaName;
            piece.auxText = var.auxText;
            piece.station = station;
            piece.startAddress = start + i * limit;
            piece.count = i < n - 1 ? limit : count - (n - 1) * limit;
            group.pieces.append(piece);
        }
    }
    QList<VarInfo> blocks;
    for (RefGroup& group : groups) {
        // Must come before the sort, which is stable: reversing puts the last filed piece first
        // among equal starts, so it opens the block.
        if (s.multiStation)
            std::reverse(group.pieces.begin(), group.pieces.end());
        std::stable_sort(group.pieces.begin(), group.pieces.end(),
                         [](const VarInfo& a, const VarInfo& b) { return a.startAddress < b.startAddress; });
        if (group.area->isBit())
            refMergeBits(group.pieces, referenceLimit(*group.area, s.blockSize), blocks);
        else
            refMergeWords(group.pieces, referenceLimit(*group.area, s.blockSize), blocks);
    }
    return blocks;
}

std::string withOpeners(const QList<VarInfo>& blocks)
{
    std::string text;
    for (const VarInfo& block : blocks)
        text += blockText(block) + "<" + block.auxText.toStdString() + "> ";
    return text;
}

// A host list crowded into a few areas, stations and addresses, so that
// repeats, nesting, equal starts and long variables meet often.
QList<AddrInfo> randomList(std::mt19937& random, int shortest = 1, int longest = 40, int lastStart = 120,
                           int longestCount = 200)
{
    // The lower-case x is no area, so both planners must drop its variables.
    const char* const names[] = {"X", "M", "S", "V", "AI", "SV", "x"};
    std::uniform_int_distribution<int> length(shortest, longest), name(0, 6), station(0, 2), start(0, lastStart), count(1, 12),
        longCount(13, longestCount), aux(0, 99);
    QList<AddrInfo> list;
    for (int i = length(random); i > 0; --i) {
        const int c = random() % 4 == 0 ? longCount(random) : count(random);
        const std::string auxText = "a" + std::to_string(aux(random));
        list.append(addrInfo({names[name(random)], start(random), c, station(random), auxText.c_str()}));
        // Repeats an entry already in the list about one time in five, so a list can grow beyond
        // longest.
        if (random() % 5 == 0)
            list.append(list.at(static_cast<int>(random() % static_cast<unsigned>(list.size()))));
    }
    return list;
}

TEST(PlanReadBlocks, MatchesThePlainRules)
{
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> blockSize(1, 12);
    for (int round = 0; round < 3000; ++round) {
        const QList<AddrInfo> vars = randomList(random);
        PlanSettings s;
        s.blockSize = blockSize(random);
        s.defaultStation = 5;
        s.multiStation = round % 2 == 1;
        s.comRef1 = round;
        const QList<VarInfo> expected = referencePlan(vars, s);
        const QList<VarInfo> actual = planReadBlocks(vars, s);
        ASSERT_EQ(withOpeners(actual), withOpeners(expected))
            << "case: round " << round << ", blockSize " << s.blockSize << ", multiStation " << s.multiStation;
    }
}

// Block sizes around and above what one request carries: 125 words, 250
// bytes of bits, with variables of up to 5,000 elements.
TEST(PlanReadBlocks, MatchesThePlainRulesAtTheFunctionsLimits)
{
    std::mt19937 random(20261225);
    const int blockSizes[] = {124, 125, 126, 248, 249, 250, 251, 1000, 65536};
    for (int round = 0; round < 1000; ++round) {
        const QList<AddrInfo> vars = randomList(random, 1, 30, 3000, 5000);
        PlanSettings s;
        // Nine sizes against two alternating modes: as 9 is odd, each size meets both modes.
        s.blockSize = blockSizes[round % 9];
        s.defaultStation = 5;
        s.multiStation = round % 2 == 1;
        const QList<VarInfo> expected = referencePlan(vars, s);
        const QList<VarInfo> actual = planReadBlocks(vars, s);
        ASSERT_EQ(withOpeners(actual), withOpeners(expected))
            << "case: round " << round << ", blockSize " << s.blockSize << ", multiStation " << s.multiStation;
        // Checks the limits on their own, so a mistake shared with referencePlan would still show.
        for (const VarInfo& block : actual) {
            const RegisterArea* area = findArea(block.areaName);
            ASSERT_LE(block.count, area->isBit() ? 250 : 125) << "case: round " << round << ", " << blockText(block);
        }
    }
}

// Groups of thousands of pieces, densely or thinly spread over their starts,
// as a whole project's variables make them.
TEST(PlanReadBlocks, LargeListsMatchThePlainRules)
{
    std::mt19937 random(20261223);
    for (int round = 0; round < 24; ++round) {
        const QList<AddrInfo> vars = randomList(random, 2000, 6000, round % 3 == 0 ? 30000 : 900);
        PlanSettings s;
        // Sizes 1 to 16; since the mode alternates with round too, odd sizes run single-station
        // and even ones multi-station.
        s.blockSize = 1 + round % 16;
        s.defaultStation = 5;
        s.multiStation = round % 2 == 1;
        const QList<VarInfo> expected = referencePlan(vars, s);
        const QList<VarInfo> actual = planReadBlocks(vars, s);
        ASSERT_EQ(withOpeners(actual), withOpeners(expected))
            << "case: round " << round << ", " << vars.size() << " variables, blockSize " << s.blockSize
            << ", multiStation " << s.multiStation;
    }
}

} // namespace
