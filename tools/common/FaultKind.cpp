/*
 * Keeps the names of each fault in one table, which the lookups by kind and by option word search
 * from the top, and from which the option list is built.
 */
#include "tools/common/FaultKind.h"

namespace qx::tools {

// The size is fixed in the header, so a new kind needs a row here and a larger count there; a row
// left out would hold null names.
const std::array<FaultName, 6> kFaultNames = {{
    {FaultKind::NoReply, "no-reply", "noReply", "no reply"},
    {FaultKind::BadCrc, "bad-crc", "badCrc", "bad CRC"},
    {FaultKind::Truncated, "truncate", "truncated", "truncated"},
    {FaultKind::Garbage, "garbage", "garbage", "garbage"},
    {FaultKind::Exception, "exception", "exception", "exception"},
    {FaultKind::Delay, "delay", "delay", "delay"},
}};

const FaultName& faultName(FaultKind kind)
{
    for (const FaultName& name : kFaultNames) {
        if (name.kind == kind)
            return name;
    }
    return kFaultNames.front(); // not reached: every kind has a row
}

std::optional<FaultKind> faultByOption(std::string_view option)
{
    // Matches the option word exactly: "truncate" is found, the key "truncated" is not.
    for (const FaultName& name : kFaultNames) {
        if (option == name.option)
            return name.kind;
    }
    return std::nullopt;
}

const std::string& faultOptionList()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::string list = [] {
        std::string text;
        for (const FaultName& name : kFaultNames)
            text += (text.empty() ? "" : ", ") + std::string(name.option);
        return text;
    }();
    return list;
}

} // namespace qx::tools
