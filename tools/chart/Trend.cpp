/*
 * Stores a trend as one time per row, a flat array of values and a list of the stretches that were
 * not fresh, which add extends as rows arrive. The row width comes from the key, so widen lays the
 * values out anew for a new key, and keepRows copies times and values together.
 */
#include "tools/chart/Trend.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qx::chart {

Trend::Trend(TrendKey key) : key_(std::move(key)) {}

void Trend::add(WallMs time, Freshness status, const std::vector<double>& values)
{
    if (!times_.empty())
        time = std::max(time, times_.back());
    times_.push_back(time);
    const double none = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t e = 0; e < elements(); ++e)
        values_.push_back(status == Freshness::Ok && e < values.size() ? values[e] : none);
    Mark* last = marks_.empty() ? nullptr : &marks_.back();
    if (last && last->open) {
        // Stale rows at 10 and 20 and a fresh one at 30 give one closed mark from 10 to 30.
        last->end = time;
        // A fresh row closes the stretch; another kind of staleness starts one.
        if (status == Freshness::Ok || status != last->status)
            last->open = false;
    }
    if (status != Freshness::Ok && (!last || !last->open || last->status != status))
        marks_.push_back(Mark{time, time, status, true});
}

void Trend::widen(TrendKey key)
{
    // The old row width, taken before the key changes because elements() reads the key. Going from
    // 1 element to 2, row 3 moves from index 3 to index 6.
    const std::size_t before = elements();
    key_ = std::move(key);
    std::vector<double> values(rows() * elements(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t row = 0; row < rows(); ++row)
        for (std::size_t e = 0; e < before && e < elements(); ++e)
            values[row * elements() + e] = values_[row * before + e];
    values_ = std::move(values);
}

void Trend::addWrite(WallMs time, std::string text)
{
    writes_.push_back(WriteMark{time, std::move(text)});
}

void Trend::keepRows(const std::vector<std::size_t>& keep)
{
    std::vector<WallMs> times;
    std::vector<double> values;
    times.reserve(keep.size());
    values.reserve(keep.size() * elements());
    for (std::size_t row : keep) {
        times.push_back(times_[row]);
        for (std::size_t e = 0; e < elements(); ++e)
            values.push_back(value(row, e));
    }
    // Replaced only after the copy, which still reads the old rows through value().
    times_ = std::move(times);
    values_ = std::move(values);
}

} // namespace qx::chart
