/*
 * Draws numbers as a row of characters, one for each value, its height scaled between the least
 * and greatest of them. RecentValues keeps the latest readings of each element, oldest first, in
 * the form sparkline() takes; NaN means no reading to both.
 */
#include "tools/chart/Sparkline.h"

#include <algorithm>
#include <cmath>

namespace qx::chart {

namespace {

// Eight levels each, lowest first.
const char* const kBlocks[] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
// Indexed by level as kBlocks is, so both need kLevels glyphs.
const char kAscii[] = "_.-~=+*#";
constexpr int kLevels = 8;

} // namespace

std::string sparkline(const std::vector<double>& values, Glyphs glyphs, std::size_t width)
{
    double least = 0, greatest = 0;
    bool any = false;
    for (double value : values) {
        if (std::isnan(value))
            continue;
        least = any ? std::min(least, value) : value;
        greatest = any ? std::max(greatest, value) : value;
        any = true;
    }
    // Padding on the left keeps the newest value at the right edge; more values than `width` are
    // not cut.
    std::string out(width > values.size() ? width - values.size() : 0, ' ');
    for (double value : values) {
        if (std::isnan(value)) {
            out += ' ';
            continue;
        }
        // Equal values leave no range to divide by and get level 3. Otherwise, from 0 to 10, 5
        // gives level 4 and 10 gives 8, cut to 7.
        int level = kLevels / 2 - 1;
        if (greatest > least)
            level = std::min(kLevels - 1, static_cast<int>((value - least) / (greatest - least) * kLevels));
        if (glyphs == Glyphs::Ascii)
            out += kAscii[level];
        else
            out += kBlocks[level];
    }
    return out;
}

void RecentValues::add(const std::vector<double>& readings)
{
    // Never shrinks: an element absent from these readings gets NaN, which keeps the elements in
    // step.
    elements_.resize(std::max(elements_.size(), readings.size()));
    for (std::size_t e = 0; e < elements_.size(); ++e) {
        std::deque<double>& recent = elements_[e];
        recent.push_back(e < readings.size() ? readings[e] : std::nan(""));
        while (recent.size() > capacity_)
            recent.pop_front();
    }
}

std::vector<double> RecentValues::of(std::size_t element) const
{
    if (element >= elements_.size())
        return {};
    return std::vector<double>(elements_[element].begin(), elements_[element].end());
}

} // namespace qx::chart
