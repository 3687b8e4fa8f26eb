// The simulator's line hardware: what a receiver at other settings hears of
// a reply, and whether two settings count as the same.
#include "tools/qx-sim/LineQuirks.h"

#include "tools/common/HexText.h"

#include <gtest/gtest.h>

namespace {

using qx::sim::asHeard;
using qx::sim::Bytes;
using qx::tools::LineSettings;

const Bytes kReply{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0x33};

struct HeardCase {
    const char* name;
    LineSettings spoken;
    LineSettings heard;
    Bytes expected;
};

class HeardAtOtherSettings : public testing::TestWithParam<HeardCase> {};

TEST_P(HeardAtOtherSettings, AsAReceiverSamplesIt)
{
    const HeardCase& c = GetParam();
    EXPECT_EQ(qx::tools::hexText(asHeard(kReply, c.spoken, c.heard)), qx::tools::hexText(c.expected));
}

// A 2-stop-bit receiver meets the next character's start bit where it
// expects the second stop bit: each character but the last is a framing
// error (0), and the receiver, started again in the middle of a start bit,
// reads the last one from its third data bit: 0x33's bits 3 to 7 and idle.
INSTANTIATE_TEST_SUITE_P(
    Lines, HeardAtOtherSettings,
    testing::Values(
        HeardCase{"same_setting", {9600, 'N', 1}, {9600, 'N', 1}, kReply},
        HeardCase{"parity_unseen", {9600, 'E', 1}, {9600, 'N', 1}, kReply},
        HeardCase{"second_stop_bit_spoils_the_last_byte", {9600, 'N', 2}, {9600, 'N', 1},
                  Bytes{0x01, 0x03, 0x02, 0x12, 0x34, 0xB5, 0xCC}},
        HeardCase{"missing_stop_bit_is_a_framing_error", {9600, 'N', 1}, {9600, 'N', 2},
                  Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE6}}),
    [](const testing::TestParamInfo<HeardCase>& param) { return std::string(param.param.name); });

// At another speed the receiver takes fewer characters (slower) or more
// (faster) than were sent, and never the reply.
TEST(LineQuirks, AnotherSpeedGarblesTheCount)
{
    const struct {
        int heardBaud;
        bool fewer;
    } cases[] = {{4800, true}, {9600, true}, {38400, false}, {57600, false}};
    for (const auto& c : cases) {
        const Bytes heard = asHeard(kReply, {19200, 'N', 1}, {c.heardBaud, 'N', 1});
        EXPECT_NE(heard, kReply) << "case: " << c.heardBaud;
        EXPECT_EQ(heard.size() < kReply.size(), c.fewer) << "case: " << c.heardBaud << ": " << heard.size();
    }
}

TEST(LineQuirks, TheSameLineIsItsSpeedAndStopBits)
{
    EXPECT_TRUE(qx::sim::sameLine({9600, 'E', 1}, {9600, 'N', 1}));
    EXPECT_FALSE(qx::sim::sameLine({9600, 'N', 1}, {9600, 'N', 2}));
    EXPECT_FALSE(qx::sim::sameLine({9600, 'N', 1}, {19200, 'N', 1}));
}

} // namespace
