// How the 16-bit words of a word variable are shown: one word a value
// (unsigned, signed, hex, binary) or two words a value (32-bit unsigned,
// signed or float), with the word order the PLC's program uses.
#ifndef QX_HOST_VALUE_FORMAT_H
#define QX_HOST_VALUE_FORMAT_H

#include <cstdint>
#include <string>
#include <vector>

namespace qx::host {

enum class ValueFormat { U16, S16, Hex, Bin, U32, S32, F32 };

// LoHi: the low half of a 32-bit value in the word at the lower address.
enum class WordOrder { LoHi, HiLo };

// "u16", "s16", "hex", "bin", "u32", "s32", "f32"; false for any other text.
bool parseValueFormat(const std::string& text, ValueFormat* out);
const char* formatName(ValueFormat format);
// The names, comma-separated, for messages.
const char* formatNames();
bool parseWordOrder(const std::string& text, WordOrder* out);
const char* wordOrderName(WordOrder order);

// 1, or 2 for the 32-bit formats.
int wordsPerValue(ValueFormat format);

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
