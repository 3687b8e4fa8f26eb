// The neutral model of a chart: per polled variable a trend of timestamped
// rows (one value per element), the stretches in which it was not fresh,
// and the writes that landed on it; a header with the run's facts. The
// console fills it live, the log reader from a --log file.
#ifndef QX_CHART_TREND_H
#define QX_CHART_TREND_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qx::chart {

// Milliseconds of the wall clock where the values were taken, counted as if
// that clock were UTC: the page shows the site's own times wherever it is
// opened, and the same log gives the same page everywhere.
using WallMs = std::int64_t;

enum class Freshness { Ok, Stale, NeverRead };

// A stretch of rows in which the variable was not fresh; `end` is the time
// of the first fresh row after it, or of its last row while it lasts.
struct Mark {
    WallMs start = 0;
    WallMs end = 0;
    Freshness status = Freshness::Stale;
    bool open = true; // no fresh row has followed yet
};

struct WriteMark {
    WallMs time = 0;
    std::string text; // "V100 = 4660 done"
};

// What a trend is of: its place and how its values read.
struct TrendKey {
    std::string area;
    int address = 0;
    int station = 1;
    std::string format;  // "bit", or a word format ("u16", "f32", ...)
    int wordsPerValue = 1;
    std::vector<std::string> elements; // "V100", "V101": one per value
    bool steps() const { return format == "bit"; }
    std::string name() const { return area + std::to_string(address); }
};

class Trend {
public:
    explicit Trend(TrendKey key);

    const TrendKey& key() const { return key_; }
    // A key told more precisely once more rows are in (the log's formats).
    void setKey(TrendKey key) { key_ = std::move(key); }
    // A key with more elements: the rows so far have none of the new ones.
    void widen(TrendKey key);
    std::size_t elements() const { return key_.elements.size(); }
    std::size_t rows() const { return times_.size(); }
    WallMs time(std::size_t row) const { return times_[row]; }
    // NaN where the row holds no reading (not fresh, or no number).
    double value(std::size_t row, std::size_t element) const { return values_[row * elements() + element]; }
    const std::vector<Mark>& marks() const { return marks_; }
    const std::vector<WriteMark>& writes() const { return writes_; }

    // One row; `values` holds elements() numbers, ignored unless fresh (a
    // stale value is an old reading, not one of this time). A time before
    // the last row's (a clock set back) is taken as the last row's: the
    // rows stay in time order.
    void add(WallMs time, Freshness status, const std::vector<double>& values);
    void addWrite(WallMs time, std::string text);
    // Keeps only the rows `keep` names (ascending), as thinning chose them.
    void keepRows(const std::vector<std::size_t>& keep);
    void setMarks(std::vector<Mark> marks) { marks_ = std::move(marks); }

private:
    TrendKey key_;
    std::vector<WallMs> times_;
    std::vector<double> values_; // row-major, elements() a row
    std::vector<Mark> marks_;
    std::vector<WriteMark> writes_;
};

struct ChartHeader {
    std::string title;   // "qx-host on /dev/ttyUSB0", "qx-host log poll.csv"
    std::string port;
    std::string line;    // "9600 8N1"
    std::string stations;
    WallMs start = 0;
    WallMs end = 0;
    // Link figures and other facts, in the order shown.
    std::vector<std::pair<std::string, std::string>> figures;
};

struct Chart {
    ChartHeader header;
    std::vector<Trend> trends;
};

} // namespace qx::chart

#endif
