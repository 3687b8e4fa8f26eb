// What the simulator can serve, checked before it opens its line or starts,
// so that a bad setting is refused with a reason instead of served wrong.
#ifndef QX_TOOLS_QX_SIM_CONFIG_CHECK_H
#define QX_TOOLS_QX_SIM_CONFIG_CHECK_H

#include "tools/qx-sim/Simulator.h"

#include "tools/common/LineSettings.h"
#include "tools/common/Result.h"

#include <vector>

namespace qx::sim {

// The longest delay or turnaround, in milliseconds.
inline constexpr int kMostMs = 60000;

// A line the simulator can keep: one of termios's named speeds (it paces a
// pseudo-terminal by them), parity N, E or O, 1 or 2 stop bits.
tools::Status checkLine(const tools::LineSettings& line);
// Served stations: at least one, each 1 to 247, none twice.
tools::Status checkStations(const std::vector<int>& stations);
// Probabilities from 0 to 1 (not NaN), a delay from 0 to kMostMs.
bool validRate(double rate);
tools::Status checkRates(const FaultRates& rates);
// The turnaround, the stations and the fault rates.
tools::Status checkConfig(const SimConfig& config);

} // namespace qx::sim

#endif
