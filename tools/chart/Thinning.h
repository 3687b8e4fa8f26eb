// Thinning a trend to what a chart's width can show: the time range is cut
// into equal intervals, and of each interval only the rows that hold an
// element's minimum or maximum survive, with the first row that has no
// reading (so that a gap still shows) and the trend's first and last rows.
// Every interval keeps its extremes, so a glitch of one sample stays on the
// chart however long the run.
#ifndef QX_CHART_THINNING_H
#define QX_CHART_THINNING_H

#include "tools/chart/Trend.h"

#include <cstddef>
#include <vector>

namespace qx::chart {

// The rows to keep for `intervals` intervals of [from, to], ascending. All
// rows when there are no more than two an interval.
std::vector<std::size_t> thinnedRows(const Trend& trend, WallMs from, WallMs to, std::size_t intervals);

// The marks with neighbours of the same kind that lie closer than `gap`
// joined into one.
std::vector<Mark> joinedMarks(const std::vector<Mark>& marks, WallMs gap);

// Keeps a trend that is fed for hours within `limit` rows (and as many
// marks): past it, the trend is thinned to at most half the limit over its
// own time range, and marks are joined at that interval's width. The extremes of each of
// those intervals stay.
void boundTrend(Trend& trend, std::size_t limit);

} // namespace qx::chart

#endif
