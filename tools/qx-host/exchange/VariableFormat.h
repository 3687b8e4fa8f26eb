// The format a word variable is declared with in the variables file or on
// the command line: one word a value (unsigned, signed, hex, binary) or two
// words a value (32-bit unsigned, signed or float), and the word order the
// PLC's program uses for the two-word ones.
#ifndef QX_HOST_VARIABLE_FORMAT_H
#define QX_HOST_VARIABLE_FORMAT_H

#include <string>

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

} // namespace qx::host

#endif
