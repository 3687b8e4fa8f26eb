/*
 * Thins a long trend without losing its peaks. Each row is assigned to one of a number of equal
 * time intervals, the extreme rows of each element and the first gap row are noted per interval,
 * and the noted rows come back in ascending order. boundTrend applies this to a trend in place,
 * over the range from its own first row to its last, and then joins the marks that lie close
 * together.
 */
#include "tools/chart/Thinning.h"

#include <algorithm>
#include <cmath>

namespace qx::chart {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The interval of [from, to] cut into `intervals` that `time` falls in.
std::size_t intervalOf(WallMs time, WallMs from, WallMs to, std::size_t intervals)
{
    // Also catches a range of no length, which would divide by zero below.
    if (to <= from || time <= from)
        return 0;
    const double share = static_cast<double>(time - from) / static_cast<double>(to - from);
    // A time at `to` has a share of 1 and would land one past the end: with [0, 100] in 4
    // intervals, 25 gives 1, and 100 gives 4, cut to 3. `intervals` must not be 0, or the
    // subtraction wraps.
    return std::min(intervals - 1, static_cast<std::size_t>(share * static_cast<double>(intervals)));
}

// Per interval and element, the row of the least and of the greatest value.
struct Extremes {
    // Indexed by interval * elements + element; kNone where the interval has no reading of that
    // element.
    std::vector<std::size_t> least;
    std::vector<std::size_t> greatest;
    std::vector<std::size_t> firstGap; // per interval
};

Extremes extremesOf(const Trend& trend, WallMs from, WallMs to, std::size_t intervals)
{
    const std::size_t elements = trend.elements();
    Extremes out{std::vector<std::size_t>(intervals * elements, kNone),
                 std::vector<std::size_t>(intervals * elements, kNone), std::vector<std::size_t>(intervals, kNone)};
    for (std::size_t row = 0; row < trend.rows(); ++row) {
        const std::size_t interval = intervalOf(trend.time(row), from, to, intervals);
        for (std::size_t e = 0; e < elements; ++e) {
            const double value = trend.value(row, e);
            if (std::isnan(value)) {
                if (out.firstGap[interval] == kNone)
                    out.firstGap[interval] = row;
                continue;
            }
            std::size_t& least = out.least[interval * elements + e];
            std::size_t& greatest = out.greatest[interval * elements + e];
            // kNone is tested first because it is no row that value() could read. The strict
            // comparison keeps the earliest of equal values.
            if (least == kNone || value < trend.value(least, e))
                least = row;
            if (greatest == kNone || value > trend.value(greatest, e))
                greatest = row;
        }
    }
    return out;
}

} // namespace

std::vector<std::size_t> thinnedRows(const Trend& trend, WallMs from, WallMs to, std::size_t intervals)
{
    const std::size_t rows = trend.rows();
    std::vector<std::size_t> keep;
    // Besides short trends this catches 0 intervals, which intervalOf cannot take, and an empty
    // trend, which has no front or back to keep.
    if (intervals == 0 || rows <= 2 * intervals) {
        keep.reserve(rows);
        for (std::size_t row = 0; row < rows; ++row)
            keep.push_back(row);
        return keep;
    }
    const Extremes extremes = extremesOf(trend, from, to, intervals);
    // One flag per row, since a row may be the extreme of several elements: it is kept once, and
    // the scan at the end yields ascending order.
    std::vector<bool> kept(rows, false);
    kept.front() = kept.back() = true;
    for (std::size_t row : extremes.least)
        if (row != kNone)
            kept[row] = true;
    for (std::size_t row : extremes.greatest)
        if (row != kNone)
            kept[row] = true;
    for (std::size_t row : extremes.firstGap)
        if (row != kNone)
            kept[row] = true;
    for (std::size_t row = 0; row < rows; ++row)
        if (kept[row])
            keep.push_back(row);
    return keep;
}

std::vector<Mark> joinedMarks(const std::vector<Mark>& marks, WallMs gap)
{
    std::vector<Mark> out;
    for (const Mark& mark : marks) {
        if (!out.empty() && out.back().status == mark.status && mark.start - out.back().end < gap) {
            out.back().end = std::max(out.back().end, mark.end);
            // The later mark decides whether the stretch still lasts, so that Trend::add can go on
            // extending it.
            out.back().open = mark.open;
        } else {
            out.push_back(mark);
        }
    }
    return out;
}

// For one element and a limit of 6000, 6000 / (2 * 3) gives 1000 intervals.
void boundTrend(Trend& trend, std::size_t limit)
{
    // Each interval keeps at most two rows an element and a gap row: the
    // thinned trend takes half the limit at most.
    const std::size_t intervals = std::max<std::size_t>(1, limit / (2 * (2 * trend.elements() + 1)));
    if (trend.rows() <= limit && trend.marks().size() <= limit)
        return;
    const WallMs from = trend.time(0);
    const WallMs to = trend.time(trend.rows() - 1);
    trend.keepRows(thinnedRows(trend, from, to, intervals));
    // The added 1 keeps the gap above 0 when the range has fewer milliseconds than intervals, so
    // touching marks of one kind still join.
    trend.setMarks(joinedMarks(trend.marks(), (to - from) / static_cast<WallMs>(intervals) + 1));
}

} // namespace qx::chart
