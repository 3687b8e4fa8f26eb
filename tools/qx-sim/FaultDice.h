// Draws the faults of one reply and applies them to its bytes.
#ifndef QX_TOOLS_QX_SIM_FAULT_DICE_H
#define QX_TOOLS_QX_SIM_FAULT_DICE_H

#include "tools/qx-sim/Simulator.h"

#include <cstdint>
#include <random>
#include <vector>

namespace qx::sim {

struct ReplyFaults {
    bool noReply = false;
    bool exception = false;
    bool badCrc = false;
    bool truncated = false;
    bool garbage = false;
    bool delay = false;
};

class FaultDice {
public:
    explicit FaultDice(unsigned seed) : generator_(seed) {}

    // A dropped reply excludes every other fault: nothing is left to spoil.
    ReplyFaults roll(const FaultRates& rates);
    // Flips a CRC bit, cuts the end off and appends garbage, as drawn.
    void spoil(const ReplyFaults& faults, std::vector<std::uint8_t>* reply);

private:
    bool chance(double probability);
    std::size_t between(std::size_t low, std::size_t high);

    std::mt19937 generator_;
};

} // namespace qx::sim

#endif
