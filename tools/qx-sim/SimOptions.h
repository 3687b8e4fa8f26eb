// The command line of qx-sim.
#ifndef QX_TOOLS_QX_SIM_SIM_OPTIONS_H
#define QX_TOOLS_QX_SIM_SIM_OPTIONS_H

#include "tools/qx-sim/Simulator.h"

#include <string>

namespace qx::sim {

struct SimOptions {
    std::string port;  // empty: a pseudo-terminal
    LineFormat line;
    SimConfig config;
    bool trace = false;
    bool help = false;
};

// Reads the arguments after the program name into *options. False for bad
// input, with a one-line message that says what to change in *error.
bool parseSimOptions(int argc, const char* const* argv, SimOptions* options, std::string* error);

const char* simUsage();

} // namespace qx::sim

#endif
