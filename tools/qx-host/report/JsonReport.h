// The final machine-readable report of a run.
#ifndef QX_HOST_JSON_REPORT_H
#define QX_HOST_JSON_REPORT_H

#include "exchange/VariableFormat.h"
#include "session/Session.h"
#include "tools/common/FaultKind.h"
#include "tools/common/LineSettings.h"

#include <cstdint>
#include <map>
#include <string>

namespace qx::host {

// The line the run polled on.
struct ReportedLine {
    std::string device;
    qx::tools::LineSettings settings;
};

// What the simulated PLC saw and injected.
struct SimulatorCounts {
    std::uint64_t requests = 0;
    std::uint64_t replies = 0;
    std::uint64_t badFrames = 0;
    std::map<qx::tools::FaultKind, std::uint64_t> faults;
};

// Every variable with its values as numbers, the writes and one-shot reads,
// the statistics, the line and the exit reason; with the simulated PLC
// (`simulator` not null), what it counted. Indented UTF-8 text with sorted
// keys and a final line break.
std::string jsonReport(const Session& session, const Outcome& outcome, const ReportedLine& line, ByteOrder order,
                       const SimulatorCounts* simulator = nullptr);

} // namespace qx::host

#endif
