/*
 * Converts the 16-bit words of a variable into the texts and numbers that are displayed, and maps
 * format and word order names to their enum values and back. showWords() is the entry for values:
 * it asks wordsPerValue() whether to take words singly through showWord() or in pairs through
 * showPair(). Both return the text together with a number where the format has one. The functions
 * share only the constant name table.
 */
#include "ValueFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qx::host {

namespace {

// This table serves both directions, parseValueFormat() and formatName(). A new format also needs
// its name in formatNames(), which is a separate text, and its place in wordsPerValue().
const struct {
    const char* name;
    ValueFormat format;
} kFormats[] = {{"u16", ValueFormat::U16}, {"s16", ValueFormat::S16}, {"hex", ValueFormat::Hex},
                {"bin", ValueFormat::Bin}, {"u32", ValueFormat::U32}, {"s32", ValueFormat::S32},
                {"f32", ValueFormat::F32}};

ShownValue number(double value, const char* text)
{
    return ShownValue{text, true, value};
}

std::string binary(std::uint16_t word)
{
    std::string out;
    // The underscore after bit 8 parts the two bytes: 0x0103 becomes 00000001_00000011.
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
        // Two's complement by arithmetic: 0xFFFE is 65534, less 65536 gives -2.
        const int value = word >= 0x8000 ? static_cast<int>(word) - 0x10000 : static_cast<int>(word);
        std::snprintf(text, sizeof text, "%d", value);
        return number(value, text);
    }
    case ValueFormat::Hex:
        std::snprintf(text, sizeof text, "0x%04X", word);
        return ShownValue{text, false, 0};
    case ValueFormat::Bin: return ShownValue{binary(word), false, 0};
    // This is the unsigned case. The 32-bit formats don't arrive here, since showWords() sends
    // them to showPair().
    default:
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(word));
        return number(word, text);
    }
}

ShownValue showPair(std::uint32_t value, ValueFormat format)
{
    char text[48];
    if (format == ValueFormat::S32) {
        // The subtraction is done in long long because 0x100000000 doesn't fit in 32 bits:
        // 0xFFFFFFFF becomes -1.
        const long long signedValue = value >= 0x80000000u ? static_cast<long long>(value) - 0x100000000LL
                                                           : static_cast<long long>(value);
        std::snprintf(text, sizeof text, "%lld", signedValue);
        return number(static_cast<double>(signedValue), text);
    }
    if (format == ValueFormat::F32) {
        float f = 0;
        // Copying the bytes reinterprets the bit pattern as a float without breaking the aliasing
        // rules; a cast would convert the integer's value instead.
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

// `out` is left untouched when the name is unknown. The comparison is exact, so "U16" is refused.
bool parseValueFormat(const std::string& text, ValueFormat* out)
{
    for (const auto& entry : kFormats) {
        if (text == entry.name) {
            *out = entry.format;
            return true;
        }
    }
    return false;
}

const char* formatName(ValueFormat format)
{
    for (const auto& entry : kFormats)
        if (entry.format == format)
            return entry.name;
    return "u16";
}

const char* formatNames() { return "u16, s16, hex, bin, u32, s32, f32"; }

bool parseWordOrder(const std::string& text, WordOrder* out)
{
    if (text == "lo-hi")
        *out = WordOrder::LoHi;
    else if (text == "hi-lo")
        *out = WordOrder::HiLo;
    else
        return false;
    return true;
}

const char* wordOrderName(WordOrder order) { return order == WordOrder::HiLo ? "hi-lo" : "lo-hi"; }

int wordsPerValue(ValueFormat format)
{
    return format == ValueFormat::U32 || format == ValueFormat::S32 || format == ValueFormat::F32 ? 2 : 1;
}

std::vector<ShownValue> showWords(const std::vector<std::uint16_t>& words, ValueFormat format, WordOrder order)
{
    std::vector<ShownValue> out;
    if (wordsPerValue(format) == 1) {
        for (std::uint16_t word : words)
            out.push_back(showWord(word, format));
        return out;
    }
    // Testing i + 1 drops an odd last word and also copes with an empty list, where size() - 1
    // would wrap around.
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        // The words 1 and 2 give 0x00020001 (131073) in lo-hi order and 0x00010002 (65538) in
        // hi-lo order.
        const std::uint32_t low = order == WordOrder::LoHi ? words[i] : words[i + 1];
        const std::uint32_t high = order == WordOrder::LoHi ? words[i + 1] : words[i];
        out.push_back(showPair(high << 16 | low, format));
    }
    return out;
}

} // namespace qx::host
