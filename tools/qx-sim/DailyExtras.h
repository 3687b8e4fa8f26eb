// What qx-sim offers for a day's work beside a host: a fixed name for its
// pseudo-terminal, and memory that changes so that freshness shows.
#ifndef QX_TOOLS_QX_SIM_DAILY_EXTRAS_H
#define QX_TOOLS_QX_SIM_DAILY_EXTRAS_H

#include "tools/qx-sim/Simulator.h"

#include "tools/common/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx::sim {

// `link` made a symbolic link to `device`, replacing an older link of that
// name; a file of that name that is no link is left alone and refused.
tools::Status linkDevice(const std::string& link, const std::string& device);
// Removes `link` when it still points to `device`.
void unlinkDevice(const std::string& link, const std::string& device);

// The changing memory of --ramp, stepped every kRampStepMs: on each served
// station V0 counts the steps, V1 ramps from 0 to 999 and starts again, and
// M0 turns over every ten steps.
constexpr int kRampStepMs = 100;
void stepRamp(Simulator& simulator, const std::vector<int>& stations, std::uint64_t step);

} // namespace qx::sim

#endif
