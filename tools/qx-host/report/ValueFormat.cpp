#include "report/ValueFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qx::host {

namespace {

ShownValue number(double value, const char* text)
{
    return ShownValue{text, true, value};
}

std::string binary(std::uint16_t word)
{
    std::string out;
    for (int bit = 15; bit >= 0; --bit) {
        out += (word >> bit & 1) ? '1' : '0';
        if (bit == 8)
            out += '_';
    }
    return out;
}

ShownValue showWord(std::uint16_t word, ValueFormat format)
{
    char text[32];
    switch (format) {
    case ValueFormat::S16: {
        const int value = word >= 0x8000 ? static_cast<int>(word) - 0x10000 : static_cast<int>(word);
        std::snprintf(text, sizeof text, "%d", value);
        return number(value, text);
    }
    case ValueFormat::Hex:
        std::snprintf(text, sizeof text, "0x%04X", word);
        return ShownValue{text, false, 0};
    case ValueFormat::Bin: return ShownValue{binary(word), false, 0};
    default:
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(word));
        return number(word, text);
    }
}

ShownValue showPair(std::uint32_t value, ValueFormat format)
{
    char text[48];
    if (format == ValueFormat::S32) {
        const long long signedValue = value >= 0x80000000u ? static_cast<long long>(value) - 0x100000000LL
                                                           : static_cast<long long>(value);
        std::snprintf(text, sizeof text, "%lld", signedValue);
        return number(static_cast<double>(signedValue), text);
    }
    if (format == ValueFormat::F32) {
        float f = 0;
        std::memcpy(&f, &value, sizeof f);
        // Nine significant digits tell every float apart.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
        // JSON has no NaN or infinity: those go as text.
        return ShownValue{text, std::isfinite(f), std::isfinite(f) ? static_cast<double>(f) : 0.0};
    }
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    return number(value, text);
}

} // namespace

std::vector<ShownValue> showWords(const std::vector<std::uint16_t>& words, ValueFormat format, WordOrder order)
{
    std::vector<ShownValue> out;
    if (wordsPerValue(format) == 1) {
        for (std::uint16_t word : words)
            out.push_back(showWord(word, format));
        return out;
    }
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        const std::uint32_t low = order == WordOrder::LoHi ? words[i] : words[i + 1];
        const std::uint32_t high = order == WordOrder::LoHi ? words[i + 1] : words[i];
        out.push_back(showPair(high << 16 | low, format));
    }
    return out;
}

} // namespace qx::host
