// Files the build inlines into the program (EmbedText.cmake): the charting
// library with its style, from the installed package, and the page's own
// script and style. Each text ends in a 0 that its size does not count.
#ifndef QX_CHART_EMBEDDED_TEXT_H
#define QX_CHART_EMBEDDED_TEXT_H

#include <cstddef>

namespace qx::chart {

extern const char* const kChartLibrary;
extern const std::size_t kChartLibrarySize;
extern const char* const kChartLibraryStyle;
extern const std::size_t kChartLibraryStyleSize;
extern const char* const kPageScript;
extern const std::size_t kPageScriptSize;
extern const char* const kPageStyle;
extern const std::size_t kPageStyleSize;

} // namespace qx::chart

#endif
