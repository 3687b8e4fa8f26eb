// The chart as one self-contained HTML page: the header's facts as text, a
// figure per trend grouped by area, the thinned rows as data, and the
// charting library and the page's script inlined, so that the page opens
// offline and fetches nothing.
#ifndef QX_CHART_CHART_PAGE_H
#define QX_CHART_CHART_PAGE_H

#include "tools/chart/Trend.h"

#include <cstddef>
#include <string>

namespace qx::chart {

struct PageOptions {
    bool live = false;        // the run goes on: the page reloads itself
    int reloadSeconds = 2;
    std::size_t intervals = 1000; // of the time axis, as wide as a chart shows
};

// The page. Each trend is thinned to `intervals` over the header's time
// range (Thinning.h); the same chart and options give the same bytes.
std::string renderPage(const Chart& chart, const PageOptions& options);

// False when the build found no charting library to inline: renderPage
// would give a page without charts.
bool chartLibraryBuiltIn();

} // namespace qx::chart

#endif
