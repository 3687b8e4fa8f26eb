// Each value layout, both ways: the words of a value as the PLC holds them
// (made by Python's struct, tests/host/value-layouts.py) shown as the value,
// and the value written as those words; and the values that do not fit.
#include "exchange/ValueLayout.h"
#include "report/ValueFormat.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace qx::host;

// Each row is used in both directions: words to shown, and given to words. The two texts are kept
// apart because they need not match: 3.14 comes back as 3.1400001, and a value given in hex comes
// back in decimal.
struct Layout {
    const char* format;
    const char* order;
    const char* given;                // as written with --write
    std::vector<std::uint16_t> words; // on the wire, from the lower address
    const char* shown;                // in the table, the log and the report
};

void PrintTo(const Layout& row, std::ostream* out) { *out << row.format << " " << row.order << " " << row.given; }

// Turns the names in a row into a format and a byte order through the same parsers that the tests
// in ValueFormatTest.cpp check, so a misspelt row fails here and isn't taken for a layout error.
class HostValueLayout : public ::testing::TestWithParam<Layout> {
protected:
    ValueFormat format() const
    {
        ValueFormat out;
        // EXPECT and not ASSERT, as GoogleTest's ASSERT macros return without a value and so can't
        // be used in a function that returns one.
        EXPECT_TRUE(parseValueFormat(GetParam().format, &out));
        return out;
    }
    ByteOrder order() const
    {
        // Given a value so that a name that fails to parse doesn't leave the order undefined.
        ByteOrder out = ByteOrder::CDAB;
        EXPECT_TRUE(parseByteOrder(GetParam().order, &out));
        return out;
    }
};

TEST_P(HostValueLayout, WordsShowAsTheValue)
{
    const std::vector<ShownValue> shown = showWords(GetParam().words, format(), order());
    // A row holds the words of exactly one value, and the next line reads element 0.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, GetParam().shown);
}

TEST_P(HostValueLayout, ValueIsWrittenAsTheWords)
{
    const auto words = encodeValue(GetParam().given, format(), order());
    // Checked before value() is used; on a refusal the encoder's own message is printed.
    ASSERT_TRUE(words) << words.error();
    EXPECT_EQ(words.value(), GetParam().words);
}

// For 0x12345678, ABCD sends 1234 5678, DCBA reverses all the bytes to 7856 3412, CDAB reverses
// the words to 5678 1234, and BADC swaps the bytes within each word to 3412 7856. For 64 bits CDAB
// reverses all four words, not each pair. A string puts its first character in the high byte and
// fills an odd end with a zero byte, so "Hello" ends in 6F00; str-swap puts it in the low byte,
// giving 006F.
const Layout kLayouts[] = {
        {"u32", "ABCD", "305419896", {0x1234, 0x5678}, "305419896"},
        {"u32", "DCBA", "305419896", {0x7856, 0x3412}, "305419896"},
        {"u32", "CDAB", "305419896", {0x5678, 0x1234}, "305419896"},
        {"u32", "BADC", "305419896", {0x3412, 0x7856}, "305419896"},
        {"s32", "ABCD", "-2", {0xFFFF, 0xFFFE}, "-2"},
        {"s32", "DCBA", "-2", {0xFEFF, 0xFFFF}, "-2"},
        {"s32", "CDAB", "-2", {0xFFFE, 0xFFFF}, "-2"},
        {"s32", "BADC", "-2", {0xFFFF, 0xFEFF}, "-2"},
        {"f32", "ABCD", "3.14", {0x4048, 0xF5C3}, "3.1400001"},
        {"f32", "DCBA", "3.14", {0xC3F5, 0x4840}, "3.1400001"},
        {"f32", "CDAB", "3.14", {0xF5C3, 0x4048}, "3.1400001"},
        {"f32", "BADC", "3.14", {0x4840, 0xC3F5}, "3.1400001"},
        {"u64", "ABCD", "0x0102030405060708", {0x0102, 0x0304, 0x0506, 0x0708}, "72623859790382856"},
        {"u64", "DCBA", "0x0102030405060708", {0x0807, 0x0605, 0x0403, 0x0201}, "72623859790382856"},
        {"u64", "CDAB", "0x0102030405060708", {0x0708, 0x0506, 0x0304, 0x0102}, "72623859790382856"},
        {"u64", "BADC", "0x0102030405060708", {0x0201, 0x0403, 0x0605, 0x0807}, "72623859790382856"},
        {"s64", "ABCD", "-9223372036854775807", {0x8000, 0x0000, 0x0000, 0x0001}, "-9223372036854775807"},
        {"s64", "DCBA", "-9223372036854775807", {0x0100, 0x0000, 0x0000, 0x0080}, "-9223372036854775807"},
        {"s64", "CDAB", "-9223372036854775807", {0x0001, 0x0000, 0x0000, 0x8000}, "-9223372036854775807"},
        {"s64", "BADC", "-9223372036854775807", {0x0080, 0x0000, 0x0000, 0x0100}, "-9223372036854775807"},
        {"f64", "ABCD", "-2.5e-300", {0x81BA, 0xC9A7, 0xB3B7, 0x302F}, "-2.5e-300"},
        {"f64", "DCBA", "-2.5e-300", {0x2F30, 0xB7B3, 0xA7C9, 0xBA81}, "-2.5e-300"},
        {"f64", "CDAB", "-2.5e-300", {0x302F, 0xB3B7, 0xC9A7, 0x81BA}, "-2.5e-300"},
        {"f64", "BADC", "-2.5e-300", {0xBA81, 0xA7C9, 0xB7B3, 0x2F30}, "-2.5e-300"},
        {"str:5", "ABCD", "Hello", {0x4865, 0x6C6C, 0x6F00}, "Hello"},
        {"str-swap:5", "ABCD", "Hello", {0x6548, 0x6C6C, 0x006F}, "Hello"},
};

std::string rowName(const ::testing::TestParamInfo<Layout>& row)
{
    // The index keeps names apart even if two rows share a format and an order. The last row
    // becomes str_swap_5_ABCD_25 once the loop has replaced the characters that GoogleTest refuses
    // in a name.
    std::string name = std::string(row.param.format) + "_" + row.param.order + "_" + std::to_string(row.index);
    // The cast matters: isalnum is undefined for a negative char other than EOF.
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Struct, HostValueLayout, ::testing::ValuesIn(kLayouts), rowName);

TEST(HostValueLayout, ValuesThatDoNotFitAreRefused)
{
    // Most numbers lie just outside their range. u16 takes negative values down to -32768, while
    // hex and u32 refuse them. A float too small to be held, such as 1e-50, is refused and not
    // written as 0.
    const struct {
        const char* format;
        const char* given;
        // Only a part of the message, looked up with find, so most rows need just the range or the
        // reason.
        const char* says;
    } cases[] = {
        {"u16", "65536", "a whole number from -32768 to 65535"},
        {"u16", "-32769", "-32768 to 65535"},
        {"s16", "32768", "-32768 to 32767"},
        {"hex", "-1", "0 to 0xFFFF"},
        {"u32", "-2", "'-2' does not fit u32: give a whole number from 0 to 4294967295"},
        {"u32", "4294967296", "0 to 4294967295"},
        {"s32", "2147483648", "-2147483648 to 2147483647"},
        {"s32", "1.5", "-2147483648 to 2147483647"},
        {"u64", "18446744073709551616", "0 to 18446744073709551615"},
        {"s64", "9223372036854775808", "to 9223372036854775807"},
        {"f32", "3.5e38", "a 32-bit float's range"},
        {"f32", "1e-50", "a 32-bit float's range"},
        {"f32", "pi", "a 32-bit float's range"},
        {"f64", "1e999", "a 64-bit float's range"},
        {"str:4", "Hello", "at most 4 characters"},
        {"u32", "", "does not fit"},
        {"u32", "12abc", "does not fit"},
    };
    for (const auto& c : cases) {
        ValueFormat format;
        ASSERT_TRUE(parseValueFormat(c.format, &format)) << c.format;
        const auto words = encodeValue(c.given, format, ByteOrder::CDAB);
        // The next line reads error(), which is there to be read only when encoding failed.
        ASSERT_FALSE(words) << "case: " << c.format << " " << c.given;
        EXPECT_NE(words.error().find(c.says), std::string::npos) << "case: " << c.format << " " << c.given << ": "
                                                                 << words.error();
    }
}

TEST(HostValueLayout, OneWordValuesAndStringsIgnoreTheByteOrder)
{
    // -2 stays 0xFFFE even for BADC and DCBA, which swap the bytes of wider values. A string's
    // bytes are swapped by choosing str-swap, never by the order.
    for (ByteOrder order : {ByteOrder::ABCD, ByteOrder::CDAB, ByteOrder::BADC, ByteOrder::DCBA}) {
        EXPECT_EQ(encodeValue("-2", ValueFormat::S16, order).value(), (std::vector<std::uint16_t>{0xFFFE}));
        EXPECT_EQ(encodeValue("ab", ValueFormat::text(2, false), order).value(), (std::vector<std::uint16_t>{0x6162}));
    }
}

TEST(HostValueLayout, StringsStopAtTheirFirstNulAndEscapeWhatIsNotPrintable)
{
    // Six characters, so three words make one value in the two checks below.
    const ValueFormat text = ValueFormat::text(6, false);
    // The bytes are 41 42 00 43 44 45: the zero after "AB" ends the text, and the letters behind
    // it are dropped.
    EXPECT_EQ(showWords({0x4142, 0x0043, 0x4445}, text, ByteOrder::CDAB)[0].text, "AB");
    // The backslash, 5C, is printable but is escaped as well, so that a backslash in the shown
    // text can only be the start of an escape. The "ABC" after \xFF are the letters 41 42 43, as
    // an escape has two digits.
    EXPECT_EQ(showWords({0x0A5C, 0xFF41, 0x4243}, text, ByteOrder::CDAB)[0].text, "\\x0A\\x5C\\xFFABC");
    EXPECT_FALSE(showWords({0x4142}, ValueFormat::text(2, false), ByteOrder::CDAB)[0].isNumber);
}

TEST(HostValueLayout, WholeNumbersOfSixtyFourBitsStayExact)
{
    const std::vector<ShownValue> shown =
        showWords({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0001, 0x0000, 0x0000, 0x0020}, ValueFormat::U64, ByteOrder::ABCD);
    ASSERT_EQ(shown.size(), 2u);
    // Read from the whole-number field because a double has 53 bits of precision:
    // 18446744073709551615 would be rounded to 18446744073709551616.
    EXPECT_EQ(shown[0].unsignedWhole, 18446744073709551615ULL);
    EXPECT_EQ(shown[1].unsignedWhole, 0x0001000000000020ULL);
    // Signed values have a field of their own. With only the top bit set this is the smallest one,
    // whose positive counterpart doesn't fit in 64 bits.
    EXPECT_EQ(showWords({0x8000, 0, 0, 0}, ValueFormat::S64, ByteOrder::ABCD)[0].whole, INT64_MIN);
}

} // namespace
