/*
 * Plans small host lists and compares the resulting blocks, written as text, with fixed expected
 * values. One table covers merging, cutting, area and station order, dropped variables and the
 * limits of a single request. Separate tests check what the text leaves out: the remaining block
 * fields, which variable opens a block when starts are equal, and that huge counts stay bounded.
 * Each case passes its own list and settings to planReadBlocks.
 */
#include "PlanCases.h"
#include "planning/ReadPlan.h"

#include <gtest/gtest.h>

#include <climits>

using namespace qx;

namespace {

// No variable in these tests uses station 7, so @7 in a block can only come from the settings.
constexpr int kDefaultStation = 7;

// comRef1 and comRef2 differ, so that swapping them would show.
PlanSettings settings(int blockSize, bool multiStation)
{
    PlanSettings s;
    s.blockSize = blockSize;
    s.defaultStation = kDefaultStation;
    s.multiStation = multiStation;
    s.comRef1 = 31;
    s.comRef2 = 32;
    return s;
}

struct PlanCase {
    const char* name;
    std::vector<Var> vars;
    int blockSize;
    bool multiStation;
    const char* blocks; // expected, in ReadList order
};

// Blocks grow from the lowest start while the span up to a variable's end stays within the limit:
// blockSize words or 8 x blockSize bits, at most 125 words or 2,000 bits. In the mixed
// single-station list V90+4, V100+2 and V102+1 span 13 words and merge, but V110+10 would need 30
// of 16 and opens its own block. In the multi-station list M60+8 would reach 68 bits of 64, so it
// opens at bit 56 with (4 + 8 + 7) / 8 = 2 bytes. X65528+INT_MAX is clipped at 65536, which leaves
// one byte.
const PlanCase kPlanCases[] = {
    {"gap between variables is read along", {{"V", 10, 2}, {"V", 0, 4}}, 32, false, "V0+12@7"},
    {"overlap beyond the limit is read twice", {{"V", 0, 30}, {"V", 20, 20}}, 32, false, "V0+30@7 V20+20@7"},
    {"long variable cut into limit-sized pieces", {{"V", 0, 100}}, 32, false,
     "V0+32@7 V32+32@7 V64+32@7 V96+4@7"},
    {"nested bit variable adds nothing", {{"M", 0, 32}, {"M", 8, 1}}, 4, false, "M0+4@7"},
    {"unaligned bit block is one byte over blockSize", {{"X", 3, 16}}, 2, false, "X0+3@7"},
    {"bit gap is read along in bytes", {{"X", 0, 1}, {"X", 20, 1}}, 8, false, "X0+3@7"},
    {"bit extension rounds up to the byte", {{"X", 3, 5}, {"X", 9, 4}}, 2, false, "X0+2@7"},
    {"bits cut at the variable's own start, overlapping blocks", {{"X", 3, 20}}, 1, false, "X0+2@7 X8+2@7"},
    {"single station: fixed area order, default station", {{"Y", 0, 1, 3}, {"V", 0, 1, 4}, {"X", 0, 1, 5}}, 8,
     false, "X0+1@7 Y0+1@7 V0+1@7"},
    {"SM stands before S, V before AI", {{"AI", 0, 1}, {"S", 0, 1}, {"V", 0, 1}, {"SM", 0, 1}}, 8, false,
     "SM0+1@7 S0+1@7 V0+1@7 AI0+1@7"},
    {"multi station: groups in order of first occurrence", {{"M", 0, 1, 2}, {"M", 0, 1, 1}, {"V", 0, 1, 2}}, 8,
     true, "M0+1@2 M0+1@1 V0+1@2"},
    {"multi station: stations are never mixed", {{"V", 0, 2, 1}, {"V", 2, 2, 2}, {"V", 4, 2, 1}}, 8, true,
     "V0+6@1 V2+2@2"},
    {"repeated variable makes one block", {{"V", 5, 3}, {"V", 5, 3}}, 8, false, "V5+3@7"},
    {"unknown names are skipped (single)", {{"x", 0, 1}, {"", 0, 1}, {"VV", 0, 1}, {" V", 0, 1}, {"V", 1, 1}}, 8,
     false, "V1+1@7"},
    {"unknown names are skipped (multi)", {{"x", 0, 1, 1}, {"sm", 0, 1, 1}, {"V", 1, 1, 1}}, 8, true, "V1+1@1"},
    {"count below 1 and negative start are dropped",
     {{"V", 0, 0}, {"V", 3, -4}, {"V", -8, 10}, {"M", INT_MIN, 1}, {"V", 1, 1}}, 8, false, "V1+1@7"},
    {"a block of the limit exactly, then one more word", {{"V", 0, 8}, {"V", 8, 1}}, 8, false, "V0+8@7 V8+1@7"},
    {"blockSize 1 reads word by word", {{"AQ", 2, 3}}, 1, false, "AQ2+1@7 AQ3+1@7 AQ4+1@7"},
    {"blockSize 0 plans nothing", {{"V", 0, 1}}, 0, false, ""},
    {"negative blockSize plans nothing", {{"X", 0, 1, 1}}, -5, true, ""},
    // Mixed lists as a host sends them: every area, repeats, nesting, gaps.
    {"mixed single-station list",
     {{"V", 100, 2, 1, "temp"}, {"M", 5, 1}, {"X", 0, 8}, {"V", 102, 1}, {"M", 5, 1}, {"AI", 3, 1}, {"V", 90, 4},
      {"M", 130, 3}, {"X", 7, 4}, {"V", 110, 10}, {"SM", 0, 1}, {"S", 0, 1}, {"TCV", 0, 2}, {"CCV", 1, 1},
      {"SV", 5, 1}, {"AQ", 0, 1}, {"T", 9, 1}, {"C", 255, 1}, {"Y", 8, 1}, {"x", 5, 1}, {"V", 200, 0}},
     16, false,
     "X0+2@7 Y8+1@7 M0+1@7 M128+1@7 SM0+1@7 S0+1@7 T8+1@7 C248+1@7 V90+13@7 V110+10@7 AI3+1@7 AQ0+1@7 "
     "TCV0+2@7 CCV1+1@7 SV5+1@7"},
    {"mixed multi-station list",
     {{"V", 10, 4, 1}, {"V", 12, 4, 2}, {"M", 0, 16, 1}, {"V", 14, 2, 1}, {"M", 60, 8, 1}, {"V", 12, 4, 2},
      {"X", 0, 1, 3}, {"V", 0, 20, 2}, {"X", 0, 1, 1}, {"V", 10, 4, 1}},
     8, true, "V10+6@1 V0+8@2 V8+8@2 V16+4@2 M0+2@1 M56+2@1 X0+1@3 X0+1@1"},
    // Values no host should send still give a bounded, defined plan.
    {"count is clipped to what a request can address",
     {{"X", 65528, INT_MAX}, {"M", 62456, INT_MAX}, {"V", 65023, 5}, {"V", 65024, 1}, {"V", INT_MAX, INT_MAX}}, 8192,
     false, "X65528+1@7 M62456+1@7 V65023+1@7"},
    {"huge blockSize is held to the functions' limits",
     {{"V", 0, 1}, {"V", 124, 1}, {"V", 125, 1}, {"X", 0, 1}, {"X", 1999, 1}, {"X", 2000, 1}}, INT_MAX, false,
     "X0+250@7 X2000+1@7 V0+125@7 V125+1@7"},
    // Function 3 reads at most 125 words, function 1 at most 2,000 bits,
    // whatever blockSize allows.
    {"function 3: 125 words make one block", {{"V", 0, 125}}, 200, false, "V0+125@7"},
    {"function 3: 126 words make two", {{"V", 0, 126}}, 200, false, "V0+125@7 V125+1@7"},
    {"function 3: merging stops at 125 words", {{"V", 0, 1}, {"V", 124, 1}, {"V", 125, 1}}, 200, false,
     "V0+125@7 V125+1@7"},
    {"function 1: 2,000 bits make one block", {{"M", 0, 2000}}, 300, false, "M0+250@7"},
    {"function 1: 2,001 bits make two", {{"M", 0, 2001}}, 300, false, "M0+250@7 M2000+1@7"},
    {"function 1: merging reaches 2,000 bits", {{"M", 0, 8}, {"M", 1993, 7}}, 300, false, "M0+250@7"},
    {"function 1: merging stops at 2,000 bits", {{"M", 0, 8}, {"M", 1993, 8}}, 300, false, "M0+1@7 M1992+2@7"},
    {"function 1: an unaligned variable is cut from its byte", {{"M", 3, 1997}}, 250, false, "M0+250@7"},
    {"function 1: one bit more than 250 bytes hold", {{"M", 3, 1998}}, 250, false, "M0+250@7 M2000+1@7"},
    {"below the limit an unaligned block is still one byte over", {{"M", 3, 1992}}, 249, false, "M0+250@7"},
};

TEST(PlanReadBlocks, BlocksOrderAndStations)
{
    for (const PlanCase& c : kPlanCases) {
        const QList<VarInfo> blocks = planReadBlocks(addrList(c.vars), settings(c.blockSize, c.multiStation));
        // The text carries neither auxText nor the reference and word fields; the tests below
        // cover those.
        EXPECT_EQ(blocksText(blocks), c.blocks) << "case: " << c.name;
    }
}

TEST(PlanReadBlocks, BlockFieldsComeFromTheOpenerAndTheSettings)
{
    QList<AddrInfo> vars = addrList({{"V", 4, 2, 1, "opener"}, {"V", 5, 4, 1, "joined"}});
    // A non-zero host field: the block's category, access and word fields must still be 0.
    vars[0].hostByte1 = 5;
    const QList<VarInfo> blocks = planReadBlocks(vars, settings(8, false));
    ASSERT_EQ(blocks.size(), 1);
    const VarInfo& block = blocks.at(0);
    EXPECT_EQ(block.category, 0);
    EXPECT_EQ(block.itemId, -1);
    EXPECT_EQ(block.access, 0);
    EXPECT_EQ(block.comRef1, 31);
    EXPECT_EQ(block.comRef2, 32);
    EXPECT_EQ(block.hostWord1, 0);
    EXPECT_EQ(block.hostWord2, 0);
    EXPECT_EQ(block.zeroWord1, 0);
    EXPECT_EQ(block.zeroWord2, 0);
    // V5+4 ends at 9, so it lengthens the block to 9 - 4 = 5 words but leaves no other trace.
    EXPECT_EQ(block.auxText, QString::fromLatin1("opener"));
    EXPECT_TRUE(block.data.isEmpty());
    EXPECT_EQ(blockText(block), "V4+5@7");
}

// With equal starts the first filed variable opens the block in
// single-station mode and the last filed one in multi-station mode; the
// block's auxText shows which.
TEST(PlanReadBlocks, EqualStartsTieOrder)
{
    // The counts 1, 2, 1 give V0+2 whichever variable opens: single-station mode opens with first,
    // lengthens with second and finds third inside; multi-station mode runs the other way round.
    // Only auxText can tell the openers apart.
    const QList<AddrInfo> vars = addrList({{"V", 0, 1, 1, "first"}, {"V", 0, 2, 1, "second"}, {"V", 0, 1, 1, "third"}});
    const QList<VarInfo> single = planReadBlocks(vars, settings(8, false));
    const QList<VarInfo> multi = planReadBlocks(vars, settings(8, true));
    ASSERT_EQ(single.size(), 1);
    ASSERT_EQ(multi.size(), 1);
    EXPECT_EQ(single.at(0).auxText, QString::fromLatin1("first"));
    EXPECT_EQ(blockText(single.at(0)), "V0+2@7");
    EXPECT_EQ(multi.at(0).auxText, QString::fromLatin1("third"));
    EXPECT_EQ(blockText(multi.at(0)), "V0+2@1");
}

// Many long variables cost no more than the addresses they cover.
TEST(PlanReadBlocks, LongRepeatedVariablesStayBounded)
{
    std::vector<Var> vars;
    // At blockSize 1 each of these would be cut into some 65,000 pieces, over a billion together,
    // if every piece were kept.
    for (int i = 0; i < 20000; ++i)
        vars.push_back({"V", i % 50, INT_MAX});
    vars.push_back({"X", 0, INT_MAX});
    const QList<VarInfo> blocks = planReadBlocks(addrList(vars), settings(1, false));
    // Address 0 is covered, so the end address is also the number of one-word blocks.
    const int wordsOfV = static_cast<int>(addressableEnd(findArea(QString::fromLatin1("V"))));
    // X comes first in area order: 65,536 bits at 8 per block make 8,192 blocks, at indexes 0 to
    // 8191, the last starting at 8191 x 8 = 65528. The blocks of V follow from index 8192.
    ASSERT_EQ(blocks.size(), 65536 / 8 + wordsOfV);
    EXPECT_EQ(blockText(blocks.at(0)), "X0+1@7");
    EXPECT_EQ(blockText(blocks.at(8191)), "X65528+1@7");
    EXPECT_EQ(blockText(blocks.at(8192)), "V0+1@7");
    EXPECT_EQ(blockText(blocks.last()), "V" + std::to_string(wordsOfV - 1) + "+1@7");
}

} // namespace
