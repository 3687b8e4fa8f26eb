// Thinning keeps what a chart of the thinned rows must still show: each
// interval's minimum and maximum of every element, gaps, ordered times.
#include "tools/chart/Thinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using namespace qx::chart;


// Only what these tests need: the elements V0, V1 and so on set how many values each row takes.
// Station and address keep their defaults.
TrendKey keyOf(std::size_t elements)
{
    TrendKey key;
    key.area = "V";
    key.format = "u16";
    for (std::size_t e = 0; e < elements; ++e)
        key.elements.push_back("V" + std::to_string(e));
    return key;
}

// `rows` rows 1 s apart: noise around a slow wave, spikes at random rows,
// a stretch without readings now and then.
Trend noisyTrend(std::size_t rows, std::size_t elements, unsigned seed)
{
    // A fixed seed repeats the same rows on each run, so a failure can be reproduced with the same
    // standard library.
    std::mt19937 dice(seed);
    std::uniform_real_distribution<double> noise(-5, 5);
    std::uniform_int_distribution<int> spike(0, 999);
    Trend trend(keyOf(elements));
    for (std::size_t row = 0; row < rows; ++row) {
        std::vector<double> values;
        for (std::size_t e = 0; e < elements; ++e) {
            // The wave repeats about every 3142 rows and is shifted by one radian for each
            // element, so the elements reach their extremes in different rows and thinning cannot
            // serve them all with one.
            double value = 1000 + 300 * std::sin(static_cast<double>(row) / 500.0 + static_cast<double>(e)) + noise(dice);
            const int roll = spike(dice);
            // About one value in a thousand jumps up and as many jump down. Wave and noise stay
            // within 695 to 1305, so a jump of 5000 always leaves that range and becomes its
            // interval's extreme.
            value += roll == 0 ? 5000 : roll == 1 ? -5000 : 0;
            values.push_back(value);
        }
        // The first 40 rows of each 7919 are stale, row 0 among them, so a trend begins with a
        // gap. The whole row is stale, so all elements lose their readings together.
        const Freshness status = row % 7919 < 40 ? Freshness::Stale : Freshness::Ok;
        trend.add(static_cast<WallMs>(row) * 1000, status, values);
    }
    return trend;
}

struct ThinCase {
    const char* name;
    std::size_t rows;
    std::size_t elements;
    std::size_t intervals;
};

class Thinning : public ::testing::TestWithParam<ThinCase> {};

// Checks the kept rows twice: first the list itself, which must be sorted, free of repeats,
// bounded and hold both end rows, then what it preserves, by working out each interval's extremes
// from all rows and from the kept ones.
TEST_P(Thinning, EveryIntervalKeepsItsExtremesAndGapsInTimeOrder)
{
    const ThinCase& c = GetParam();
    const Trend trend = noisyTrend(c.rows, c.elements, 11);
    const WallMs from = trend.time(0), to = trend.time(trend.rows() - 1);
    const std::vector<std::size_t> kept = thinnedRows(trend, from, to, c.intervals);

    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), trend.rows() - 1);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_EQ(std::adjacent_find(kept.begin(), kept.end()), kept.end()) << "no row twice";
    // Each interval may keep a least and a greatest row per element and one gap row, plus the
    // trend's first and last rows. A day with one element and 1000 intervals gives 3002.
    EXPECT_LE(kept.size(), c.intervals * (2 * c.elements + 1) + 2);
    // Thinning has to drop something only when intervals average more than two rows. The case of
    // 900 rows in 1000 intervals is kept whole and skips this check.
    if (c.rows > 2 * c.intervals) {
        EXPECT_LT(kept.size(), trend.rows());
    }

    // Interval by interval, as thinning cuts them: the kept rows of each
    // interval hold its least and greatest value, and a gap where it had one.
    const double width = static_cast<double>(to - from) / static_cast<double>(c.intervals);
    // The last row lies exactly at `to`, so the division gives c.intervals, one past the end; the
    // minimum puts it in the last interval. This must cut the time as thinning does, or rows near
    // a border would be compared in the wrong interval.
    const auto intervalOf = [&](std::size_t row) {
        return std::min(c.intervals - 1, static_cast<std::size_t>(static_cast<double>(trend.time(row) - from) / width));
    };
    std::vector<bool> isKept(trend.rows(), false);
    for (std::size_t row : kept)
        isKept[row] = true;
    for (std::size_t e = 0; e < c.elements; ++e) {
        // An interval without readings keeps these infinities on both sides and so compares equal.
        // That happens when rows are fewer than intervals, or when a whole interval is stale.
        std::vector<double> least(c.intervals, INFINITY), greatest(c.intervals, -INFINITY);
        std::vector<double> keptLeast(c.intervals, INFINITY), keptGreatest(c.intervals, -INFINITY);
        std::vector<bool> gap(c.intervals, false), keptGap(c.intervals, false);
        for (std::size_t row = 0; row < trend.rows(); ++row) {
            const std::size_t i = intervalOf(row);
            const double value = trend.value(row, e);
            if (std::isnan(value)) {
                gap[i] = true;
                keptGap[i] = keptGap[i] || isKept[row];
                // A gap must not reach the comparisons below: it has no value to be least or
                // greatest.
                continue;
            }
            least[i] = std::min(least[i], value);
            greatest[i] = std::max(greatest[i], value);
            if (isKept[row]) {
                keptLeast[i] = std::min(keptLeast[i], value);
                keptGreatest[i] = std::max(keptGreatest[i], value);
            }
        }
        for (std::size_t i = 0; i < c.intervals; ++i) {
            // Exact equality is right here because thinning selects rows and never averages them,
            // so an extreme must come through unchanged.
            EXPECT_EQ(keptLeast[i], least[i]) << "case: " << c.name << " element " << e << " interval " << i;
            EXPECT_EQ(keptGreatest[i], greatest[i]) << "case: " << c.name << " element " << e << " interval " << i;
            EXPECT_EQ(keptGap[i], gap[i]) << "case: " << c.name << " element " << e << " interval " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trends, Thinning,
    ::testing::Values(ThinCase{"a day at 1 s, one element", 86400, 1, 1000},
                      ThinCase{"an hour, four elements", 3600, 4, 500},
                      ThinCase{"fewer rows than two an interval: all kept", 900, 2, 1000},
                      ThinCase{"one interval", 5000, 1, 1}),
    [](const ::testing::TestParamInfo<ThinCase>& param) {
        // gtest does not accept spaces or punctuation in test names, so each such character
        // becomes an underscore. The names must still differ after that.
        std::string name = param.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ThinningMarks, NeighboursOfOneKindCloserThanTheGapJoin)
{
    // Between 110 and 115 lie 5 ms, less than 20, so those two stale marks become one from 100 to
    // 120. The next is 80 ms further on and stays apart, still open. With a gap of 1 even the 5 ms
    // are too wide, and all four remain.
    const std::vector<Mark> marks{{0, 10, Freshness::NeverRead, false}, {100, 110, Freshness::Stale, false},
                                  {115, 120, Freshness::Stale, false}, {200, 210, Freshness::Stale, true}};
    const std::vector<Mark> joined = joinedMarks(marks, 20);
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[1].start, 100);
    EXPECT_EQ(joined[1].end, 120);
    EXPECT_EQ(joined[2].start, 200);
    EXPECT_TRUE(joined[2].open);
    EXPECT_EQ(joinedMarks(marks, 1).size(), marks.size()) << "no gap: none join";
}

// A trend fed for hours stays within its limit, and its overall extremes
// and ordered times survive repeated thinning.
TEST(ThinningBound, AFedTrendStaysWithinItsLimitKeepingItsExtremes)
{
    const std::size_t limit = 2000;
    Trend bounded(keyOf(2));
    // The same rows without a limit, kept to compare the bounded trend with at the end.
    const Trend full = noisyTrend(100000, 2, 5);
    for (std::size_t row = 0; row < full.rows(); ++row) {
        // The full trend holds NaN where a row was stale, so the status is worked out from that.
        // Element 0 is enough, since the elements go stale together.
        bounded.add(full.time(row), std::isnan(full.value(row, 0)) ? Freshness::Stale : Freshness::Ok,
                    {full.value(row, 0), full.value(row, 1)});
        // Called after each row, as in a long run, so rows kept by one thinning go through the
        // next ones too. An extreme lost in any of them could not come back.
        boundTrend(bounded, limit);
        ASSERT_LE(bounded.rows(), limit);
    }
    for (std::size_t e = 0; e < 2; ++e) {
        double least = INFINITY, greatest = -INFINITY, keptLeast = INFINITY, keptGreatest = -INFINITY;
        for (std::size_t row = 0; row < full.rows(); ++row)
            if (!std::isnan(full.value(row, e))) {
                least = std::min(least, full.value(row, e));
                greatest = std::max(greatest, full.value(row, e));
            }
        for (std::size_t row = 0; row < bounded.rows(); ++row)
            if (!std::isnan(bounded.value(row, e))) {
                keptLeast = std::min(keptLeast, bounded.value(row, e));
                keptGreatest = std::max(keptGreatest, bounded.value(row, e));
            }
        EXPECT_EQ(keptLeast, least) << "element " << e;
        EXPECT_EQ(keptGreatest, greatest) << "element " << e;
    }
    // Strictly rising times show that repeated thinning neither swapped nor doubled a row.
    for (std::size_t row = 1; row < bounded.rows(); ++row)
        ASSERT_LT(bounded.time(row - 1), bounded.time(row));
    EXPECT_EQ(bounded.time(bounded.rows() - 1), full.time(full.rows() - 1));
}

// Marks follow the rows' freshness: a stretch starts at its first row not
// fresh and ends at the next fresh one; a change of kind starts another.
TEST(TrendMarks, StretchesStartAtTheFirstRowNotFreshAndEndAtTheNextFresh)
{
    // With a row a second, {Ok, Stale, Stale, Ok, Ok} gives a mark from 1000 to 3000, the time of
    // the fresh row that ends it. When no fresh row follows, the mark ends at the last row's time
    // and is open. When never read turns into stale at 1000, one mark ends and the next starts at
    // that same time.
    const struct {
        const char* name;
        std::vector<Freshness> rows; // one a second
        std::vector<Mark> marks;
    } cases[] = {
        {"all fresh", {Freshness::Ok, Freshness::Ok}, {}},
        {"never read, then read", {Freshness::NeverRead, Freshness::NeverRead, Freshness::Ok},
         {{0, 2000, Freshness::NeverRead, false}}},
        {"stale in the middle", {Freshness::Ok, Freshness::Stale, Freshness::Stale, Freshness::Ok, Freshness::Ok},
         {{1000, 3000, Freshness::Stale, false}}},
        {"stale at the end stays open", {Freshness::Ok, Freshness::Stale, Freshness::Stale},
         {{1000, 2000, Freshness::Stale, true}}},
        {"never read, then stale", {Freshness::NeverRead, Freshness::Stale, Freshness::Ok},
         {{0, 1000, Freshness::NeverRead, false}, {1000, 2000, Freshness::Stale, false}}},
        {"two stretches", {Freshness::Stale, Freshness::Ok, Freshness::Stale, Freshness::Ok},
         {{0, 1000, Freshness::Stale, false}, {2000, 3000, Freshness::Stale, false}}},
    };
    for (const auto& c : cases) {
        Trend trend(keyOf(1));
        // Each row is given the value 42, the ones that are not fresh too, so the last loop can
        // show that the trend drops a value whose status is not Ok.
        for (std::size_t row = 0; row < c.rows.size(); ++row)
            trend.add(static_cast<WallMs>(row) * 1000, c.rows[row], {42});
        // The loop below indexes both lists by the expected count, so a differing count must stop
        // the test here.
        ASSERT_EQ(trend.marks().size(), c.marks.size()) << "case: " << c.name;
        for (std::size_t m = 0; m < c.marks.size(); ++m) {
            EXPECT_EQ(trend.marks()[m].start, c.marks[m].start) << "case: " << c.name << " mark " << m;
            EXPECT_EQ(trend.marks()[m].end, c.marks[m].end) << "case: " << c.name << " mark " << m;
            EXPECT_EQ(trend.marks()[m].status, c.marks[m].status) << "case: " << c.name << " mark " << m;
            EXPECT_EQ(trend.marks()[m].open, c.marks[m].open) << "case: " << c.name << " mark " << m;
        }
        for (std::size_t row = 0; row < c.rows.size(); ++row)
            EXPECT_EQ(std::isnan(trend.value(row, 0)), c.rows[row] != Freshness::Ok)
                << "case: " << c.name << " row " << row << ": only a fresh row holds a reading";
    }
}

} // namespace
