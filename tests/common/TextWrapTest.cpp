// Text broken at spaces for the help's column and the terminal's width.
#include "tools/common/TextWrap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs wrapAtSpaces over a table of texts and widths and compares the whole wrapped text, line
// breaks included. A break takes the place of a space, and widths count characters, not bytes.
struct WrapCase {
    const char* name;
    std::string text;
    std::size_t width;
    std::string wrapped;
};

// GoogleTest calls this to print a parameter, so a failure shows the row's name.
void PrintTo(const WrapCase& row, std::ostream* out) { *out << row.name; }

class WrapAtSpaces : public testing::TestWithParam<WrapCase> {};

// A line may fill the width exactly: "one two three" is 13 characters and stays whole at 13, but
// at 12 the break falls before "three". The row with "é" and "ü" holds 9 characters in 11 bytes
// before " x", so at width 9 just the x moves down.
TEST_P(WrapAtSpaces, BreaksBeforeTheWordThatWouldPassTheWidth)
{
    EXPECT_EQ(qx::tools::wrapAtSpaces(GetParam().text, GetParam().width), GetParam().wrapped);
}

// "é" and "ü" are two bytes each in UTF-8, "端" three: one character each.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapAtSpaces,
    testing::Values(WrapCase{"fits", "one two three", 13, "one two three"},
                    WrapCase{"breaks_before_the_word_past_the_width", "one two three", 12, "one two\nthree"},
                    WrapCase{"each_line_within_the_width", "aa bb cc dd ee", 5, "aa bb\ncc dd\nee"},
                    WrapCase{"a_word_longer_than_the_width_is_kept_whole", "a abcdefgh b", 4, "a\nabcdefgh\nb"},
                    WrapCase{"characters_counted_not_bytes", "caf\xC3\xA9 m\xC3\xBC" "de x", 9,
                             "caf\xC3\xA9 m\xC3\xBC" "de\nx"},
                    WrapCase{"three_byte_characters", "\xE7\xAB\xAF\xE5\x8F\xA3 ab", 5, "\xE7\xAB\xAF\xE5\x8F\xA3 ab"},
                    WrapCase{"the_texts_own_line_breaks_kept", "aa\nbb cc dd", 5, "aa\nbb cc\ndd"},
                    WrapCase{"double_spaces_kept_where_they_fit", "a.  b", 10, "a.  b"},
                    WrapCase{"empty", "", 5, ""},
                    WrapCase{"width_zero_leaves_it", "one two three", 0, "one two three"}),
    [](const testing::TestParamInfo<WrapCase>& row) { return std::string(row.param.name); });

} // namespace
