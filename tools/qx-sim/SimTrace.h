// The trace's line for each frame the simulator deals with: what came in,
// in hex, and what went out or why nothing did.
#ifndef QX_TOOLS_QX_SIM_SIM_TRACE_H
#define QX_TOOLS_QX_SIM_SIM_TRACE_H

#include "tools/qx-sim/FaultDice.h"

#include "tools/common/ByteView.h"

#include <string>

namespace qx::sim {

std::string traceOtherStation(tools::ByteView frame, int station);
std::string traceBadFrame(tools::ByteView frame);
std::string traceBroadcast(tools::ByteView frame);
// A served request: its reply with the faults drawn for it (and whether its
// address was refused), or that the reply was dropped.
std::string traceReply(tools::ByteView frame, tools::ByteView reply, const ReplyFaults& faults, bool refused);

} // namespace qx::sim

#endif
