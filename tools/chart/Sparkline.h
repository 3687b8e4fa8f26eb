// The trend column of the console's table: a variable's last readings as a
// row of Unicode blocks (U+2581 to U+2588), or ASCII for a terminal that
// shows no UTF-8.
#ifndef QX_CHART_SPARKLINE_H
#define QX_CHART_SPARKLINE_H

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace qx::chart {

enum class Glyphs { Blocks, Ascii };

// One character per value, scaled from the least to the greatest of them; a
// flat row sits in the middle, a value that is NaN (no reading) is a space.
// Left-padded with spaces to `width` characters (none when 0). UTF-8.
std::string sparkline(const std::vector<double>& values, Glyphs glyphs, std::size_t width = 0);

// The last `capacity` readings of each element of one variable.
class RecentValues {
public:
    explicit RecentValues(std::size_t capacity = 20) : capacity_(capacity) {}
    // One reading per element; NaN where there is none.
    void add(const std::vector<double>& readings);
    std::vector<double> of(std::size_t element) const;
    std::size_t capacity() const { return capacity_; }

private:
    std::size_t capacity_;
    std::vector<std::deque<double>> elements_;
};

} // namespace qx::chart

#endif
