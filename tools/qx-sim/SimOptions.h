// The command line of qx-sim, read by CLI11 (tools/common/CommandLine.h).
#ifndef QX_TOOLS_QX_SIM_SIM_OPTIONS_H
#define QX_TOOLS_QX_SIM_SIM_OPTIONS_H

#include "tools/qx-sim/Simulator.h"

#include "tools/common/LineSettings.h"
#include "tools/common/Result.h"

#include <string>

namespace qx::sim {

struct SimOptions {
    std::string port;  // empty: a pseudo-terminal
    std::string tcp;   // with it: a serial device server's end on HOST:PORT
    tools::LineSettings line;
    SimConfig config;
    bool trace = false;
    bool help = false;
};

// Reads the arguments after the program name: the options, or for bad input
// the one-line message that says what to change.
tools::Result<SimOptions> parseSimOptions(int argc, const char* const* argv);

const char* simUsage();

} // namespace qx::sim

#endif
