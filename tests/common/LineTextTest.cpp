// The line's times, the hex text and the fault names the tools share.
#include "tools/common/FaultKind.h"
#include "tools/common/HexText.h"
#include "tools/common/LineSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qx::tools::LineSettings;

// Checks the values and texts derived from a LineSettings (speed, parity, stop bits), then the hex
// formatting and the fault name table. The line tests go from bits per character to character
// time, and from there to the silence between frames and the time of a whole frame. The remaining
// tests compare returned texts literally, so a changed wording or order fails here.
struct TimeCase {
    const char* name;
    LineSettings line;
    int bits;
    std::chrono::nanoseconds character, silence;
};

class LineTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(LineTimes, FollowFromTheCharacterFormat)
{
    const TimeCase& c = GetParam();
    EXPECT_EQ(c.line.characterBits(), c.bits);
    EXPECT_EQ(c.line.characterTime(), c.character);
    EXPECT_EQ(c.line.frameSilence(), c.silence);
    // A frame's time is its characters back to back, without the silence; it is a multiple of the
    // already truncated character time.
    EXPECT_EQ(c.line.frameTime(8), c.character * 8);
}

// A character is a start bit, 8 data bits, a parity bit unless N, and the stop bits. 8N1 at 9600
// baud is 10 bits, 1041666 ns cut to whole nanoseconds, and 3.5 of those make the silence of
// 3645831 ns. At 115200 baud 3.5 characters would be about 0.3 ms, but the silence is fixed at
// 1.75 ms.
INSTANTIATE_TEST_SUITE_P(
    Formats, LineTimes,
    testing::Values(TimeCase{"baud9600_8N1", {9600, 'N', 1}, 10, 1041666ns, 3645831ns},
                    TimeCase{"baud9600_8E1", {9600, 'E', 1}, 11, 1145833ns, 4010415ns},
                    TimeCase{"baud19200_8O2", {19200, 'O', 2}, 12, 625000ns, 2187500ns},
                    TimeCase{"baud115200_8N1_fixed_silence", {115200, 'N', 1}, 10, 86805ns, 1750000ns}),
    [](const testing::TestParamInfo<TimeCase>& row) { return std::string(row.param.name); });

TEST(LineSettingsText, NamesSpeedAndFormat)
{
    // The extra parentheses keep the commas of the braced initialiser from splitting the macro's
    // arguments.
    EXPECT_EQ((LineSettings{115200, 'E', 2}.text()), "115200 baud 8E2");
}

struct FramingCase {
    const char* name;
    LineSettings line;
    std::string error; // empty: taken
};

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, TakesOnlyWhatALineCanHave)
{
    const qx::tools::Status status = qx::tools::checkFraming(GetParam().line);
    // The error is asked for only when the status is not ok; success is compared as an empty text.
    EXPECT_EQ(status.ok() ? std::string() : status.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Formats, Framing,
                         testing::Values(FramingCase{"none_one", {9600, 'N', 1}, ""},
                                         FramingCase{"odd_two", {9600, 'O', 2}, ""},
                                         FramingCase{"lower_case_parity", {9600, 'e', 1}, "parity must be N, E or O"},
                                         FramingCase{"three_stop_bits", {9600, 'N', 3}, "stop bits must be 1 or 2"}),
                         [](const testing::TestParamInfo<FramingCase>& row) { return std::string(row.param.name); });

TEST(HexText, SpacedUpperCaseBytes)
{
    EXPECT_EQ(qx::tools::hexText(std::vector<std::uint8_t>{0x01, 0xAB, 0x0F}), "01 AB 0F");
    EXPECT_EQ(qx::tools::hexText(std::vector<std::uint8_t>{}), "");
    // A char of 0xFF may be negative, so it must be taken as an unsigned byte to give two digits.
    EXPECT_EQ(qx::tools::hexText(std::string("\xff", 1)), "FF");
}

TEST(HexText, WordInFourDigits)
{
    EXPECT_EQ(qx::tools::hexWord(0x00FF), "0x00FF");
    EXPECT_EQ(qx::tools::hexWord(0xBEEF), "0xBEEF");
}

TEST(FaultNames, EachOptionWordFindsItsKind)
{
    // Goes from option word to kind and from kind back to key, so two rows that share a word but
    // differ in kind would fail.
    for (const qx::tools::FaultName& name : qx::tools::kFaultNames) {
        EXPECT_EQ(qx::tools::faultByOption(name.option), name.kind) << name.option;
        EXPECT_STREQ(qx::tools::faultName(name.kind).key, name.key) << name.option;
    }
    // One letter longer than the option "truncate": a match on the beginning alone would wrongly
    // find it.
    EXPECT_EQ(qx::tools::faultByOption("truncated"), std::nullopt);
    EXPECT_EQ(qx::tools::faultOptionList(), "no-reply, bad-crc, truncate, garbage, exception, delay");
}

} // namespace
