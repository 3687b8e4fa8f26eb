// Reads a --log file (time,station,area,address,value,status; a row per
// variable per cycle) into a chart: one trend per station, area and
// address, in the order they first appear.
#ifndef QX_CHART_LOG_READER_H
#define QX_CHART_LOG_READER_H

#include "tools/chart/Trend.h"

#include <string>
#include <vector>

namespace qx::chart {

// The log does not say a variable's format. A hint with the same station,
// area and address gives it (from the variables file); without one the
// values' text tells: 0x.. is hex, two bytes of 0/1 digits joined by _ bin, a fraction, an
// exponent, nan or inf f32, a number past 16 bits u32 or s32, else u16 or
// s16.
//
// False with a one-line reason when the file can't be read or is no log
// (its first line is not the log's header). A row that does not parse is
// left out and counted in the header's figures.
struct LogCounts {
    std::size_t rows = 0;    // read into trends
    std::size_t leftOut = 0; // that did not parse
    std::string firstLeftOut; // "line 3: not six fields"
};
bool readLog(const std::string& path, const std::vector<TrendKey>& hints, Chart* out, std::string* error,
             LogCounts* counts = nullptr);

} // namespace qx::chart

#endif
