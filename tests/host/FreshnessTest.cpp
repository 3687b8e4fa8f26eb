// How fresh each variable is after good reads and give-ups of the blocks
// that cover it, whatever the blocks' cut.
#include "ledger/Freshness.h"

#include <gtest/gtest.h>

namespace {

using namespace qx::host;
using std::chrono::milliseconds;

// One table is carried through the whole sequence, so each step depends on the reads and give-ups
// before it.
TEST(HostFreshness, VariableIsAsFreshAsItsOldestElement)
{
    // An hour past the clock's epoch, so a good read's time can't be mistaken for a default time
    // point.
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // Area 9 words of station 1 and 2; one variable spans two blocks.
    const ElementSpan wide{1, 9, 10, 40};
    const ElementSpan other{2, 9, 10, 4};
    const ElementSpan firstBlock{1, 9, 0, 32};
    // The blocks meet at element 32, inside the wide variable's 10 to 49: the first covers 10 to
    // 31 of it, the second 32 to 49.
    const ElementSpan secondBlock{1, 9, 32, 32};
    FreshnessTable table;
    // The position in this list is the index state() takes: 0 is wide, 1 is other.
    table.reset({wide, other});
    EXPECT_EQ(table.state(0).status, Freshness::NeverRead);

    table.readGood(firstBlock, t0);
    EXPECT_EQ(table.state(0).status, Freshness::NeverRead) << "elements 32 to 49 are not read yet";
    table.readGood(secondBlock, t0 + milliseconds(5));
    EXPECT_EQ(table.state(0).status, Freshness::Ok);
    EXPECT_EQ(table.state(0).lastGood, t0) << "the older block";
    EXPECT_EQ(table.state(1).status, Freshness::NeverRead) << "the same addresses of another station";

    table.readGivenUp(secondBlock, "no reply");
    VariableFreshness state = table.state(0);
    EXPECT_EQ(state.status, Freshness::Stale);
    EXPECT_EQ(state.lastError, "no reply");
    EXPECT_EQ(state.failingStation, 1);
    table.readGood(firstBlock, t0 + milliseconds(10));
    EXPECT_EQ(table.state(0).status, Freshness::Stale) << "the given-up block is not read again yet";
    table.readGood(secondBlock, t0 + milliseconds(20));
    state = table.state(0);
    EXPECT_EQ(state.status, Freshness::Ok);
    // Both blocks were read again, at 10 and 20 ms, and the older of the two counts.
    EXPECT_EQ(state.lastGood, t0 + milliseconds(10));
    EXPECT_EQ(state.lastError, "no reply") << "kept for the report";

    // Covers all of the other variable, elements 10 to 13, yet without an earlier good read there
    // is nothing to become stale.
    table.readGivenUp(ElementSpan{2, 9, 0, 32}, "exception 6");
    EXPECT_EQ(table.state(1).status, Freshness::NeverRead) << "a give-up before any good read";
    EXPECT_EQ(table.state(1).failingStation, 2);
    table.readGood(ElementSpan{2, 8, 0, 32}, t0) ;
    EXPECT_EQ(table.state(1).status, Freshness::NeverRead) << "another area";
}

} // namespace
