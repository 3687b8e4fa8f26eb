/*
 * Draws a reply's faults from one seeded generator, then damages its bytes to match. roll decides
 * and spoil acts on the CRC, truncation and garbage flags; the other flags are left to the caller.
 */
#include "tools/qx-sim/FaultDice.h"

namespace qx::sim {

bool FaultDice::chance(double probability)
{
    // The negated test catches NaN as well. Neither this case nor the certain one draws a number,
    // so a rate of 0 or 1 shifts the later draws.
    if (!(probability > 0))
        return false;
    if (probability >= 1)
        return true;
    return std::uniform_real_distribution<double>(0, 1)(generator_) < probability;
}

std::size_t FaultDice::between(std::size_t low, std::size_t high)
{
    return std::uniform_int_distribution<std::size_t>(low, high)(generator_);
}

ReplyFaults FaultDice::roll(const FaultRates& rates)
{
    ReplyFaults faults;
    faults.noReply = chance(rates.noReply);
    if (faults.noReply)
        return faults;
    faults.exception = chance(rates.exception);
    faults.badCrc = chance(rates.badCrc);
    faults.truncated = chance(rates.truncated);
    faults.garbage = chance(rates.garbage);
    faults.delay = chance(rates.delay) && rates.delayMs > 0;
    return faults;
}

void FaultDice::spoil(const ReplyFaults& faults, std::vector<std::uint8_t>* reply)
{
    // Below two bytes there is no CRC to flip, and the range for the cut would be empty.
    if (reply->size() < 2)
        return;
    if (faults.badCrc) {
        // One bit of either CRC byte: the length stays right, the check fails.
        const std::size_t index = reply->size() - between(1, 2);
        (*reply)[index] = static_cast<std::uint8_t>((*reply)[index] ^ (1u << between(0, 7)));
    }
    // The cut comes after the CRC flip, which counts from the end; 8 bytes become 1 to 7.
    if (faults.truncated)
        reply->resize(between(1, reply->size() - 1));
    if (faults.garbage) {
        const std::size_t count = between(1, 8);
        for (std::size_t i = 0; i < count; ++i)
            reply->push_back(static_cast<std::uint8_t>(between(0, 255)));
    }
}

} // namespace qx::sim
