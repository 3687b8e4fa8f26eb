// The format a word variable is declared with in the variables file or on
// the command line: one word a value (unsigned, signed, hex, binary), two or
// four words a value (32- and 64-bit whole numbers and floats), or a string
// of N characters; and the byte order the PLC's program lays the multi-word
// numbers out in.
#ifndef QX_HOST_VARIABLE_FORMAT_H
#define QX_HOST_VARIABLE_FORMAT_H

#include <string>

namespace qx::host {

enum class FormatKind { U16, S16, Hex, Bin, U32, S32, F32, U64, S64, F64, Text, SwappedText };

struct ValueFormat {
    FormatKind kind = FormatKind::U16;
    int characters = 0; // of a string: Text and SwappedText

    static const ValueFormat U16, S16, Hex, Bin, U32, S32, F32, U64, S64, F64;
    // "str:N", two characters a word, the first in the high byte; swapped:
    // "str-swap:N", the first in the low byte.
    static ValueFormat text(int characters, bool swapped)
    {
        return ValueFormat{swapped ? FormatKind::SwappedText : FormatKind::Text, characters};
    }
    bool isText() const { return kind == FormatKind::Text || kind == FormatKind::SwappedText; }
    bool operator==(const ValueFormat& other) const { return kind == other.kind && characters == other.characters; }
    bool operator!=(const ValueFormat& other) const { return !(*this == other); }
};

inline const ValueFormat ValueFormat::U16{FormatKind::U16, 0};
inline const ValueFormat ValueFormat::S16{FormatKind::S16, 0};
inline const ValueFormat ValueFormat::Hex{FormatKind::Hex, 0};
inline const ValueFormat ValueFormat::Bin{FormatKind::Bin, 0};
inline const ValueFormat ValueFormat::U32{FormatKind::U32, 0};
inline const ValueFormat ValueFormat::S32{FormatKind::S32, 0};
inline const ValueFormat ValueFormat::F32{FormatKind::F32, 0};
inline const ValueFormat ValueFormat::U64{FormatKind::U64, 0};
inline const ValueFormat ValueFormat::S64{FormatKind::S64, 0};
inline const ValueFormat ValueFormat::F64{FormatKind::F64, 0};

// The order of a 32- or 64-bit number's bytes on the wire, named by the
// bytes of a 32-bit value, A the most significant: ABCD, the high word
// first and each word high byte first; CDAB, the low word first (the
// console's default, "lo-hi"); BADC and DCBA, the same with the two bytes
// of each word swapped. A 64-bit value follows the same rule over its four
// words. One-word formats and strings take the words as they are.
enum class ByteOrder { ABCD, CDAB, BADC, DCBA };

// The largest string a variable takes: a whole area's worth is far more
// than any display shows.
constexpr int kMaxTextCharacters = 246;

// "u16", ..., "f64", "str:N", "str-swap:N"; false for any other text.
bool parseValueFormat(const std::string& text, ValueFormat* out);
std::string formatName(ValueFormat format);
// The names, comma-separated, for messages.
const char* formatNames();
// ABCD, CDAB, BADC, DCBA (any case), and the older lo-hi (CDAB) and hi-lo (ABCD).
bool parseByteOrder(const std::string& text, ByteOrder* out);
const char* byteOrderName(ByteOrder order);

// 1, 2 for the 32-bit formats, 4 for the 64-bit ones, half the characters
// (rounded up) of a string.
int wordsPerValue(ValueFormat format);

} // namespace qx::host

#endif
