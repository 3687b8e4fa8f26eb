/*
 * Formats kRegisterAreas as a fixed-width text table, a header and then a row per area.
 */
#include "report/AreaMap.h"

#include "registers/RegisterArea.h"

#include <cstdio>

namespace qx::host {

namespace {

// "5" for bits, "6,16" for words (one word, several), "-" for an input area.
std::string writeFunctions(const RegisterArea& area)
{
    if (!area.writable())
        return "-";
    return area.isBit() ? std::to_string(area.writeFunction) : std::to_string(area.writeFunction) + ",16";
}

} // namespace

std::string areaMapText()
{
    char line[160];
    // The widths here and in the row format below must stay the same, or the columns no longer
    // line up under their headings.
    std::snprintf(line, sizeof line, "%-5s %-5s %-5s %-6s %-12s %-13s %-6s %s\n", "area", "kind", "read", "write",
                  "modbus base", "addresses", "size", "writable");
    std::string out = line;
    for (const RegisterArea& area : kRegisterAreas) {
        char base[16];
        char addresses[32];
        std::snprintf(base, sizeof base, "0x%04X", area.modbusBase);
        std::snprintf(addresses, sizeof addresses, "0-%d", area.lastAddress);
        // Addresses start at 0, so the size is the last address plus one: a last address of 255
        // shows as 0-255 with size 256.
        std::snprintf(line, sizeof line, "%-5s %-5s %-5d %-6s %-12s %-13s %-6d %s\n", area.name,
                      area.isBit() ? "bit" : "word", area.readFunction, writeFunctions(area).c_str(), base, addresses,
                      area.lastAddress + 1, area.writable() ? "yes" : "no (a PLC input)");
        out += line;
    }
    return out;
}

} // namespace qx::host
