// RS-485 direction switched from user space, through a fake of the system
// calls: the order of the RTS changes around the write, their levels for
// each polarity, and when each happens on the fake's clock.
#include "line/DirectionControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qx::host::LineSystem;
using qx::host::PortHandle;
using qx::host::Rs485Settings;
using qx::host::RtsToggle;

// Time passes only in the fake: a sleep as long as asked, a drain as long
// as the bytes take to leave.
constexpr long long kDrainUs = 830;

class FakeLine : public LineSystem {
public:
    bool setRts(PortHandle, bool raised, std::string* reason) override
    {
        log(raised ? "RTS high" : "RTS low");
        if (refuseRts) {
            *reason = "refused";
            return false;
        }
        return true;
    }
    bool drain(PortHandle) override
    {
        nowUs += kDrainUs;
        log("drained");
        return true;
    }
    void sleepFor(std::chrono::microseconds time) override { nowUs += time.count(); }
    void log(const std::string& what) { events.push_back(what + " @" + std::to_string(nowUs)); }

    long long nowUs = 0;
    bool refuseRts = false;
    std::vector<std::string> events;
};

struct ToggleCase {
    const char* name;
    int beforeUs;
    int afterUs;
    bool transmitOnHigh;
    bool writes;                      // the write succeeds
    std::vector<std::string> events;  // with their times in microseconds
};

class RtsToggleOrder : public testing::TestWithParam<ToggleCase> {};

TEST_P(RtsToggleOrder, SwitchesAroundTheWriteAtItsTimes)
{
    const ToggleCase& c = GetParam();
    FakeLine line;
    Rs485Settings settings;
    settings.control = qx::host::DirectionControl::RtsToggle;
    settings.delayBeforeUs = c.beforeUs;
    settings.delayAfterUs = c.afterUs;
    settings.transmitOnHigh = c.transmitOnHigh;
    RtsToggle toggle(settings, line);
    const bool sent = toggle.send(7, [&line, &c] {
        line.log("write");
        return c.writes;
    });
    EXPECT_EQ(sent, c.writes);
    EXPECT_EQ(line.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Rs485, RtsToggleOrder,
    testing::Values(
        ToggleCase{"no_delays", 0, 0, true, true, {"RTS high @0", "write @0", "drained @830", "RTS low @830"}},
        ToggleCase{"delay_before", 500, 0, true, true, {"RTS high @0", "write @500", "drained @1330", "RTS low @1330"}},
        ToggleCase{"delay_after", 0, 250, true, true, {"RTS high @0", "write @0", "drained @830", "RTS low @1080"}},
        ToggleCase{"both_delays_low_polarity", 100, 200, false, true,
                   {"RTS low @0", "write @100", "drained @930", "RTS high @1130"}},
        // A failed write is not drained, and the line goes back to receive.
        ToggleCase{"failed_write_drops_rts", 0, 50, true, false, {"RTS high @0", "write @0", "RTS low @50"}}),
    [](const testing::TestParamInfo<ToggleCase>& param) { return std::string(param.param.name); });

TEST(RtsToggle, PrepareListensAndNamesARefusal)
{
    for (bool refuse : {false, true}) {
        FakeLine line;
        line.refuseRts = refuse;
        Rs485Settings settings;
        settings.transmitOnHigh = false;
        const qx::tools::Status prepared = RtsToggle(settings, line).prepare(3, "/dev/ttyS4");
        EXPECT_EQ(line.events, std::vector<std::string>{"RTS high @0"}) << "receive level of low polarity";
        EXPECT_EQ(prepared.ok(), !refuse);
        if (refuse) {
            EXPECT_EQ(prepared.error(), "/dev/ttyS4 refuses RTS control for --rts-toggle (refused): its driver cannot "
                                        "switch RTS; try --rs485, or an adapter that switches direction by itself");
        }
    }
}

TEST(RtsToggle, ARefusedRaiseSendsNothing)
{
    FakeLine line;
    line.refuseRts = true;
    bool wrote = false;
    EXPECT_FALSE(RtsToggle(Rs485Settings(), line).send(3, [&wrote] { return wrote = true; }));
    EXPECT_FALSE(wrote);
}

} // namespace
