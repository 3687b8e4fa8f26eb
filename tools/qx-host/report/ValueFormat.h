// The 16-bit words of a word variable as the table, the log and the report
// show them, in the variable's format and byte order.
#ifndef QX_HOST_VALUE_FORMAT_H
#define QX_HOST_VALUE_FORMAT_H

#include "exchange/VariableFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::host {

struct ShownValue {
    std::string text;     // as the table and the log show it
    bool isNumber = true; // false for hex, bin and strings, and for a float that is no number
    double number = 0;    // when isNumber
    // A whole number exactly, where a double would round a 64-bit one.
    std::optional<std::int64_t> whole;
    std::optional<std::uint64_t> unsignedWhole;
};

// The values in `words`, `wordsPerValue(format)` words each. Last words
// that make no whole value are left out.
std::vector<ShownValue> showWords(const std::vector<std::uint16_t>& words, ValueFormat format, ByteOrder order);

} // namespace qx::host

#endif
