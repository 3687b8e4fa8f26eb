// The table's trend column: readings scaled to eight levels between their
// least and greatest, gaps as spaces, blocks or ASCII, padded to a width.
#include "tools/chart/Sparkline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qx::chart;

// Stands for a missing reading; sparkline() has to draw it as a space and leave it out of the
// least and greatest.
const double kNone = std::nan("");

TEST(ChartSparkline, ReadingsScaleToEightLevels)
{
    // In ASCII the levels rise as _.-~=+*#. The least value takes the first and the greatest the
    // last, so two values 1 and 2 give "_#". Equal values have no range to scale by and take the
    // fourth, while -50, halfway from -100 to 0, takes the fifth. A width of 0 adds no padding; 5
    // puts three spaces before two readings.
    const struct {
        const char* name;
        std::vector<double> values;
        Glyphs glyphs;
        std::size_t width;
        std::string text;
    } cases[] = {
        {"rising, blocks", {0, 1, 2, 3, 4, 5, 6, 7}, Glyphs::Blocks, 0,
         "\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588"},
        {"rising, ascii", {0, 1, 2, 3, 4, 5, 6, 7}, Glyphs::Ascii, 0, "_.-~=+*#"},
        {"bits", {0, 1, 1, 0}, Glyphs::Ascii, 0, "_##_"},
        {"flat sits in the middle", {5, 5, 5}, Glyphs::Ascii, 0, "~~~"},
        {"a gap is a space", {0, kNone, 10}, Glyphs::Ascii, 0, "_ #"},
        {"padded on the left", {1, 2}, Glyphs::Ascii, 5, "   _#"},
        {"nothing yet", {}, Glyphs::Blocks, 3, "   "},
        {"only gaps", {kNone, kNone}, Glyphs::Ascii, 0, "  "},
        {"negative range", {-100, -50, 0}, Glyphs::Ascii, 0, "_=#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sparkline(c.values, c.glyphs, c.width), c.text) << "case: " << c.name;
}

TEST(ChartSparkline, RecentValuesKeepTheLastReadingsOfEachElement)
{
    RecentValues recent(3);
    for (int i = 0; i < 5; ++i)
        recent.add({static_cast<double>(i), static_cast<double>(10 * i)});
    // The sixth row, with one element only. With room for three, element 0 keeps 3, 4, 7 and
    // element 1 keeps 30, 40 and a gap, so the two stay aligned row by row. No row had a third
    // element, so of(2) is empty.
    recent.add({7});
    EXPECT_EQ(recent.of(0), (std::vector<double>{3, 4, 7}));
    const std::vector<double> second = recent.of(1);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[1], 40);
    EXPECT_TRUE(std::isnan(second[2])) << "an element a row lacks has no reading";
    EXPECT_TRUE(recent.of(2).empty());
}

} // namespace
