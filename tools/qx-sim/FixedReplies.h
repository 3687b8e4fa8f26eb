// The replies the simulator builds itself rather than libmodbus: report
// slave ID (17) with the simulated PLC's identity in place of libmodbus's
// version, and exception 1 (illegal function) for every function it does
// not serve from a station's memory.
#ifndef QX_TOOLS_QX_SIM_FIXED_REPLIES_H
#define QX_TOOLS_QX_SIM_FIXED_REPLIES_H

#include <cstdint>
#include <vector>

namespace qx::sim {

inline constexpr int kReportSlaveId = 17;

// The functions libmodbus serves from a station's memory.
bool servedFromMemory(int function);

// The station number as slave ID, the run indicator on, then kPlcIdentity.
std::vector<std::uint8_t> identityReply(int station);
// Exception 1 to `function` from `station`.
std::vector<std::uint8_t> illegalFunctionReply(int station, int function);

} // namespace qx::sim

#endif
