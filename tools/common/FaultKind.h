// The faults the simulated PLC can put into its replies, each named once:
// the word a user gives it by (qx-sim --truncate, qx-host --sim-fault
// truncate=P), its key in counts and reports ("truncated"), and its label
// in text meant for reading ("bad CRC").
#ifndef QX_TOOLS_COMMON_FAULT_KIND_H
#define QX_TOOLS_COMMON_FAULT_KIND_H

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qx::tools {

enum class FaultKind { NoReply, BadCrc, Truncated, Garbage, Exception, Delay };

struct FaultName {
    FaultKind kind;
    const char* option; // "no-reply", "bad-crc", "truncate", ...
    const char* key;    // "noReply", "badCrc", "truncated", ...
    const char* label;  // "no reply", "bad CRC", "truncated", ...
};

// Every kind, in the order the tools list them.
extern const std::array<FaultName, 6> kFaultNames;

const FaultName& faultName(FaultKind kind);
// The kind given by its option word; none for any other text.
std::optional<FaultKind> faultByOption(std::string_view option);
// "no-reply, bad-crc, truncate, garbage, exception, delay", for help and errors.
const std::string& faultOptionList();

} // namespace qx::tools

#endif
