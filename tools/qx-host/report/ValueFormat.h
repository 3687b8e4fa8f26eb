// The 16-bit words of a word variable as the table, the log and the report
// show them, in the variable's format and word order.
#ifndef QX_HOST_VALUE_FORMAT_H
#define QX_HOST_VALUE_FORMAT_H

#include "exchange/VariableFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx::host {

struct ShownValue {
    std::string text;     // as the table and the log show it
    bool isNumber = true; // false for hex and bin, and for a float that is no number
    double number = 0;    // when isNumber
};

// The values in `words`, `wordsPerValue(format)` words each. A last word
// that makes no whole value is left out.
std::vector<ShownValue> showWords(const std::vector<std::uint16_t>& words, ValueFormat format, WordOrder order);

} // namespace qx::host

#endif
