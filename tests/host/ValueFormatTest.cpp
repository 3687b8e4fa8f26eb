// Word values as the table, the log and the report show them, in every
// format and both word orders.
#include "report/ValueFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qx::host;

TEST(HostValueFormat, WordsShowInEachFormat)
{
    const struct {
        const char* name;
        // As read from the PLC, lower address first. With CDAB the first word is the low half, so
        // 0x5678, 0x1234 is 0x12345678, or 305419896; with ABCD the same value needs the words the
        // other way round.
        std::vector<std::uint16_t> words;
        ValueFormat format;
        ByteOrder order;
        // One text for each value, not for each word: four words of f32 give two. Words left over
        // at the end give none, so 1, 0, 7 as u32 shows just "1".
        std::vector<std::string> texts;
        // False where the text is no plain decimal number: hex, bin, and a float that is NaN or
        // infinite.
        std::vector<bool> numbers;
    } cases[] = {
        {"u16", {0, 1234, 65535}, ValueFormat::U16, ByteOrder::CDAB, {"0", "1234", "65535"}, {true, true, true}},
        {"s16 sign", {0x7FFF, 0x8000, 0xFFFF}, ValueFormat::S16, ByteOrder::CDAB, {"32767", "-32768", "-1"},
         {true, true, true}},
        {"hex", {0x00AB, 0xBEEF}, ValueFormat::Hex, ByteOrder::CDAB, {"0x00AB", "0xBEEF"}, {false, false}},
        {"bin", {0x8001}, ValueFormat::Bin, ByteOrder::CDAB, {"10000000_00000001"}, {false}},
        {"u32 lo-hi", {0x5678, 0x1234}, ValueFormat::U32, ByteOrder::CDAB, {"305419896"}, {true}},
        {"u32 hi-lo", {0x1234, 0x5678}, ValueFormat::U32, ByteOrder::ABCD, {"305419896"}, {true}},
        {"u32 largest", {0xFFFF, 0xFFFF}, ValueFormat::U32, ByteOrder::CDAB, {"4294967295"}, {true}},
        {"s32 negative", {0xFFFE, 0xFFFF}, ValueFormat::S32, ByteOrder::CDAB, {"-2"}, {true}},
        {"s32 smallest", {0x0000, 0x8000}, ValueFormat::S32, ByteOrder::CDAB, {"-2147483648"}, {true}},
        {"f32 1.5 lo-hi", {0x0000, 0x3FC0}, ValueFormat::F32, ByteOrder::CDAB, {"1.5"}, {true}},
        {"f32 -0.1 hi-lo", {0xBDCC, 0xCCCD}, ValueFormat::F32, ByteOrder::ABCD, {"-0.100000001"}, {true}},
        {"f32 two values", {0, 0x3F80, 0, 0x4000}, ValueFormat::F32, ByteOrder::CDAB, {"1", "2"}, {true, true}},
        {"f32 NaN is text", {0x0000, 0x7FC0}, ValueFormat::F32, ByteOrder::CDAB, {"nan"}, {false}},
        {"f32 infinity is text", {0x0000, 0xFF80}, ValueFormat::F32, ByteOrder::CDAB, {"-inf"}, {false}},
        {"odd last word left out", {1, 0, 7}, ValueFormat::U32, ByteOrder::CDAB, {"1"}, {true}},
    };
    for (const auto& c : cases) {
        const std::vector<ShownValue> shown = showWords(c.words, c.format, c.order);
        // Stops the test on a wrong count, because the loop below indexes texts and numbers by the
        // size of shown.
        ASSERT_EQ(shown.size(), c.texts.size()) << "case: " << c.name;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].text, c.texts[i]) << "case: " << c.name << " value " << i;
            EXPECT_EQ(shown[i].isNumber, c.numbers[i]) << "case: " << c.name << " value " << i;
            // The number is what the text says; a float's text is rounded to nine digits.
            if (shown[i].isNumber && c.format == ValueFormat::F32) {
                // Both sides are compared as float. The float nearest -0.1 is shown as
                // -0.100000001, and as doubles the two would differ in the digits that were
                // rounded away; nine digits are enough to get the same float back.
                EXPECT_EQ(static_cast<float>(shown[i].number), std::stof(c.texts[i])) << "case: " << c.name;
            } else if (shown[i].isNumber) {
                // Exact comparison is right here: the rows that get this far are whole numbers of
                // at most 32 bits, which a double holds without rounding.
                EXPECT_EQ(shown[i].number, std::stod(c.texts[i])) << "case: " << c.name << " value " << i;
            }
        }
    }
}

TEST(HostValueFormat, NamesParseBackAndOthersAreRefused)
{
    const struct {
        ValueFormat format;
        // Two characters fill a word and an odd one takes a word of its own, so five characters
        // need three words and eight need four.
        int words;
    } formats[] = {{ValueFormat::U16, 1}, {ValueFormat::S16, 1}, {ValueFormat::Hex, 1}, {ValueFormat::Bin, 1},
                   {ValueFormat::U32, 2}, {ValueFormat::S32, 2}, {ValueFormat::F32, 2}, {ValueFormat::U64, 4},
                   {ValueFormat::S64, 4}, {ValueFormat::F64, 4}, {ValueFormat::text(1, false), 1},
                   {ValueFormat::text(5, false), 3}, {ValueFormat::text(8, true), 4}};
    for (const auto& entry : formats) {
        // The first row expects this very value, so there only the returned true shows that the
        // name was understood.
        ValueFormat parsed = ValueFormat::U16;
        const std::string name = formatName(entry.format);
        EXPECT_TRUE(parseValueFormat(name, &parsed)) << name;
        EXPECT_EQ(parsed, entry.format) << name;
        EXPECT_EQ(wordsPerValue(entry.format), entry.words) << name;
    }
    ValueFormat format = ValueFormat::S16;
    // Format names are matched exactly: capitals and a trailing space are refused. A length
    // belongs to str alone, must be there, and has both a lower and an upper limit.
    for (const char* bad : {"", "U16", "float", "f16", "u16 ", "str", "str:", "str:0", "str:x", "u16:4", "str:247"})
        EXPECT_FALSE(parseValueFormat(bad, &format)) << bad;
    // Byte order names may be in lower case, unlike format names. The two word-order names are
    // aliases: hi-lo is ABCD and lo-hi is CDAB, the orders that leave the bytes within a word
    // alone.
    const struct {
        const char* name;
        ByteOrder order;
    } orders[] = {{"ABCD", ByteOrder::ABCD}, {"cdab", ByteOrder::CDAB}, {"BADC", ByteOrder::BADC},
                  {"DCBA", ByteOrder::DCBA}, {"hi-lo", ByteOrder::ABCD}, {"lo-hi", ByteOrder::CDAB}};
    for (const auto& entry : orders) {
        ByteOrder order = ByteOrder::BADC;
        EXPECT_TRUE(parseByteOrder(entry.name, &order)) << entry.name;
        EXPECT_EQ(order, entry.order) << entry.name;
    }
    ByteOrder order = ByteOrder::CDAB;
    EXPECT_FALSE(parseByteOrder("big", &order));
}

} // namespace
