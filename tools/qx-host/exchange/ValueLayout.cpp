/*
 * Converts between typed values and the 16-bit register words that carry them. Writing goes from
 * text through a range check to the value's bytes, most significant first, and then to words in
 * the chosen order; reading takes words back to those same bytes. Both directions place words and
 * swap bytes through the same two helpers, so they have to stay each other's inverse. The parsers
 * fail with an empty message, which encodeValue replaces with one naming the text, the format and
 * what it accepts.
 */
#include "exchange/ValueLayout.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qx::host {

namespace {

using qx::tools::failure;
using qx::tools::Result;
using Words = std::vector<std::uint16_t>;

// The names spell the order in which bytes A (most significant) to D travel: CDAB puts the low
// word first, BADC swaps the bytes inside each word, and DCBA does both.
bool lowWordFirst(ByteOrder order) { return order == ByteOrder::CDAB || order == ByteOrder::DCBA; }
bool bytesSwapped(ByteOrder order) { return order == ByteOrder::BADC || order == ByteOrder::DCBA; }

// Which of the value's words (0 the most significant) travels as word `i`
// of `count`, and whether its bytes are swapped: strings and one-word
// values travel as they are.
std::size_t wordOf(std::size_t i, std::size_t count, ValueFormat format, ByteOrder order)
{
    // The mapping is its own inverse, which lets both directions use it: with four words and the
    // low one first, 0 maps to 3 and 3 back to 0.
    return !format.isText() && lowWordFirst(order) ? count - 1 - i : i;
}

bool swapsBytes(ValueFormat format, ByteOrder order)
{
    // For text the format alone decides; the byte order passed in has no effect.
    if (format.isText())
        return format.kind == FormatKind::SwappedText;
    return wordsPerValue(format) > 1 && bytesSwapped(order);
}

// `value`'s lowest `bytes` bytes, the most significant first.
std::vector<std::uint8_t> bigEndian(std::uint64_t value, int bytes)
{
    // Filled from the back, as the lowest byte comes off first: 0x1234 in 2 bytes gives 12 34.
    // Higher bits are dropped, which cuts a sign-extended -2 to FF FE.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
    return out;
}

// The whole text must be one number, hexadecimal after 0x, binary after 0b, else decimal.
// from_chars skips no leading blanks and takes no plus sign, and the end check turns down
// leftovers, so "12a" and "-0x10" both fail.
template <typename Number>
bool readNumber(const std::string& text, Number* out)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const bool bin = text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B');
    const char* begin = text.data() + (hex || bin ? 2 : 0);
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(begin, end, *out, hex ? 16 : bin ? 2 : 10);
    return !text.empty() && read.ec == std::errc() && read.ptr == end;
}

// A whole number from `low` to `high`, in `bytes` bytes of two's complement.
Result<std::vector<std::uint8_t>> wholeNumber(const std::string& text, long double low, long double high, int bytes)
{
    std::uint64_t unsignedValue = 0;
    std::int64_t signedValue = 0;
    // Tried first because it reaches values above the signed 64-bit maximum. An unsigned read
    // refuses a minus, so negative text falls through to the signed one.
    if (readNumber(text, &unsignedValue) && static_cast<long double>(unsignedValue) <= high)
        return bigEndian(unsignedValue, bytes);
    // The minus test keeps out positive text that was over `high`: without it 40000 for an S16
    // would pass here, as this branch checks only `low`.
    if (text.rfind('-', 0) == 0 && readNumber(text, &signedValue) && static_cast<long double>(signedValue) >= low)
        return bigEndian(static_cast<std::uint64_t>(signedValue), bytes);
    return failure("");
}

Result<std::vector<std::uint8_t>> floatNumber(const std::string& text, bool single)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, value);
    if (text.empty() || read.ec != std::errc() || read.ptr != end)
        return failure("");
    if (!single) {
        std::uint64_t bits = 0;
        // Copies the bit pattern, where a cast would convert the number: 1.0 becomes 3F F0 and six
        // zero bytes.
        std::memcpy(&bits, &value, sizeof bits);
        return bigEndian(bits, 8);
    }
    // A finite value beyond the float's range, or one so small it would be
    // written as 0, does not fit.
    const float narrowed = static_cast<float>(value);
    // An infinity or NaN given as text passes, since the first test asks for a finite value and
    // the second for a result of 0. 1e39 fails the first, 1e-60 the second.
    if ((std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX)) || (value != 0 && narrowed == 0))
        return failure("");
    std::uint32_t bits = 0;
    std::memcpy(&bits, &narrowed, sizeof bits);
    return bigEndian(bits, 4);
}

Result<std::vector<std::uint8_t>> textBytes(const std::string& text, ValueFormat format)
{
    // The limit is compared with the string's bytes, so a character that UTF-8 encodes in two
    // bytes uses up two.
    if (text.size() > static_cast<std::size_t>(format.characters))
        return failure("");
    std::vector<std::uint8_t> out(text.begin(), text.end());
    // Pads with zero bytes to the format's full width, so that a short text still yields a word
    // for each of its registers.
    out.resize(static_cast<std::size_t>(2 * wordsPerValue(format)), 0);
    return out;
}

// What each format takes, for the message on a value that is none.
std::string takes(ValueFormat format)
{
    // These limits restate the ones bytesOf passes on, and have to change with them.
    switch (format.kind) {
    case FormatKind::U16: return "a whole number from -32768 to 65535";
    case FormatKind::S16: return "a whole number from -32768 to 32767";
    case FormatKind::Hex: return "a whole number from 0 to 0xFFFF";
    case FormatKind::Bin: return "a whole number from 0 to 0b1111111111111111";
    case FormatKind::U32: return "a whole number from 0 to 4294967295";
    case FormatKind::S32: return "a whole number from -2147483648 to 2147483647";
    case FormatKind::U64: return "a whole number from 0 to 18446744073709551615";
    case FormatKind::S64: return "a whole number from -9223372036854775808 to 9223372036854775807";
    case FormatKind::F32: return "a number within a 32-bit float's range (about 3.4e38)";
    case FormatKind::F64: return "a number within a 64-bit float's range";
    default: return "at most " + std::to_string(format.characters) + " characters";
    }
}

Result<std::vector<std::uint8_t>> bytesOf(const std::string& text, ValueFormat format)
{
    constexpr long double kS64Low = static_cast<long double>(std::numeric_limits<std::int64_t>::min());
    constexpr long double kU64High = static_cast<long double>(std::numeric_limits<std::uint64_t>::max());
    switch (format.kind) {
    // Negative input is allowed and stored as two's complement: -1 and 65535 both give FF FF.
    case FormatKind::U16: return wholeNumber(text, -32768, 65535, 2);
    case FormatKind::S16: return wholeNumber(text, -32768, 32767, 2);
    case FormatKind::Hex:
    case FormatKind::Bin: return wholeNumber(text, 0, 65535, 2);
    case FormatKind::U32: return wholeNumber(text, 0, 4294967295.0L, 4);
    case FormatKind::S32: return wholeNumber(text, -2147483648.0L, 2147483647.0L, 4);
    case FormatKind::U64: return wholeNumber(text, 0, kU64High, 8);
    // The upper limit is derived from the lower: -(-9223372036854775808 + 1) is
    // 9223372036854775807, exact where long double has 64 bits of precision.
    case FormatKind::S64: return wholeNumber(text, kS64Low, -(kS64Low + 1), 8);
    case FormatKind::F32: return floatNumber(text, true);
    case FormatKind::F64: return floatNumber(text, false);
    default: return textBytes(text, format);
    }
}

} // namespace

// `words` must hold at least wordsPerValue(format) entries. For a U32 in CDAB, the words 0x5678
// 0x1234 land at offsets 2 and 0 and give 12 34 56 78.
std::vector<std::uint8_t> valueBytes(const std::uint16_t* words, ValueFormat format, ByteOrder order)
{
    const std::size_t count = static_cast<std::size_t>(wordsPerValue(format));
    const bool swap = swapsBytes(format, order);
    std::vector<std::uint8_t> out(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 2 * wordOf(i, count, format, order);
        const auto high = static_cast<std::uint8_t>(words[i] >> 8);
        const auto low = static_cast<std::uint8_t>(words[i] & 0xFF);
        out[at] = swap ? low : high;
        out[at + 1] = swap ? high : low;
    }
    return out;
}

std::vector<std::uint16_t> valueWords(const std::vector<std::uint8_t>& bytes, ValueFormat format, ByteOrder order)
{
    // The count follows the bytes, not the format, so the caller must pass a full value of even
    // length.
    const std::size_t count = bytes.size() / 2;
    const bool swap = swapsBytes(format, order);
    Words out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 2 * wordOf(i, count, format, order);
        const std::uint16_t first = bytes[at];
        const std::uint16_t second = bytes[at + 1];
        // In DCBA the bytes 12 34 56 78 become 0x7856, then 0x3412.
        out[i] = static_cast<std::uint16_t>(swap ? second << 8 | first : first << 8 | second);
    }
    return out;
}

Result<Words> encodeValue(const std::string& text, ValueFormat format, ByteOrder order)
{
    const Result<std::vector<std::uint8_t>> bytes = bytesOf(text, format);
    // "70000" for a U16 ends up here: it is above 65535 and has no minus for the signed read.
    if (!bytes)
        return failure("'" + text + "' does not fit " + formatName(format) + ": give " + takes(format));
    return valueWords(bytes.value(), format, order);
}

} // namespace qx::host
