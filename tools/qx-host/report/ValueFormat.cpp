/*
 * Turns raw 16-bit words into displayable values, one per group of words that the format needs.
 * showWords cuts the list into groups, and showValue has each group's bytes put in order, then
 * picks the conversion by format kind. Numeric kinds go through one 64-bit integer built from
 * those bytes, while text kinds use the bytes directly. Each result carries its text, and numbers
 * also carry a double and, for integers, the exact value.
 */
#include "report/ValueFormat.h"

#include "exchange/ValueLayout.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qx::host {

namespace {

// Highest bit first, with a separator between the bytes: 0x8001 gives "10000000_00000001".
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

// The first byte ends up highest, so 12 34 gives 0x1234. Beyond eight bytes the earliest are
// shifted out, which does not matter for text, where the result goes unused.
std::uint64_t bigEndianValue(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t value = 0;
    for (std::uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

// Two's complement of the lowest `bits` bits.
std::int64_t signedOf(std::uint64_t value, int bits)
{
    // Returned directly because the subtraction below would overflow for negative 64-bit values.
    if (bits == 64)
        return static_cast<std::int64_t>(value);
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    // Flipping the sign bit and subtracting its weight extends the sign: for 16 bits, 0xFFFE
    // becomes 0x7FFE, and 32766 - 32768 is -2. Bits above the given width must be zero.
    return static_cast<std::int64_t>(value ^ sign) - static_cast<std::int64_t>(sign);
}

ShownValue unsignedValue(std::uint64_t value)
{
    // A double cannot hold every integer above 2^53, so the exact value travels alongside it.
    ShownValue out{std::to_string(value), true, static_cast<double>(value), std::nullopt, value};
    return out;
}

ShownValue signedValue(std::int64_t value)
{
    ShownValue out{std::to_string(value), true, static_cast<double>(value), value, std::nullopt};
    return out;
}

// A float with the nine digits that tell every 32-bit one apart, or a
// 64-bit one in the shortest text that reads back as it; JSON has no NaN or
// infinity, so those go as text.
ShownValue real(double value, bool single)
{
    // Zero-filled, with the last byte kept back from to_chars, which writes no terminator of its
    // own.
    char text[48] = {};
    if (single)
        std::snprintf(text, sizeof text, "%.9g", value);
    else if (std::isfinite(value))
        *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
    else
        std::snprintf(text, sizeof text, "%g", value);
    return ShownValue{text, std::isfinite(value), std::isfinite(value) ? value : 0.0, std::nullopt, std::nullopt};
}

// A string up to its first NUL, a byte outside printable ASCII as \xNN.
ShownValue text(const std::vector<std::uint8_t>& bytes, int characters)
{
    std::string out;
    // The bytes must number at least `characters` unless a NUL comes sooner.
    for (int i = 0; i < characters && bytes[static_cast<std::size_t>(i)] != 0; ++i) {
        const std::uint8_t c = bytes[static_cast<std::size_t>(i)];
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        // A backslash is escaped too, as \x5C, so that a literal one in the data cannot be
        // mistaken for the start of an escape.
        out += c >= 0x20 && c < 0x7F && c != '\\' ? std::string(1, static_cast<char>(c)) : std::string(escaped);
    }
    return ShownValue{out, false, 0, std::nullopt, std::nullopt};
}

ShownValue showValue(const std::uint16_t* words, ValueFormat format, ByteOrder order)
{
    const std::vector<std::uint8_t> bytes = valueBytes(words, format, order);
    const std::uint64_t value = bigEndianValue(bytes);
    char hex[16];
    switch (format.kind) {
    case FormatKind::S16: return signedValue(signedOf(value, 16));
    case FormatKind::Hex:
        std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(value));
        return ShownValue{hex, false, 0, std::nullopt, std::nullopt};
    case FormatKind::Bin: return ShownValue{binary(static_cast<std::uint16_t>(value)), false, 0, std::nullopt, std::nullopt};
    case FormatKind::S32: return signedValue(signedOf(value, 32));
    case FormatKind::S64: return signedValue(signedOf(value, 64));
    case FormatKind::F32: {
        float f = 0;
        const auto bits = static_cast<std::uint32_t>(value);
        // Copies the bit pattern rather than converting the number: 0x41480000 becomes 12.5.
        std::memcpy(&f, &bits, sizeof f);
        return real(static_cast<double>(f), true);
    }
    case FormatKind::F64: {
        double d = 0;
        std::memcpy(&d, &value, sizeof d);
        return real(d, false);
    }
    case FormatKind::Text:
    case FormatKind::SwappedText: return text(bytes, format.characters);
    // Kinds without a case of their own show as unsigned integers.
    default: return unsignedValue(value);
    }
}

} // namespace

std::vector<ShownValue> showWords(const std::vector<std::uint16_t>& words, ValueFormat format, ByteOrder order)
{
    std::vector<ShownValue> out;
    const std::size_t step = static_cast<std::size_t>(wordsPerValue(format));
    // Trailing words too few for a whole value are left out: five words at two per value give two
    // values. The step must be at least 1, or the loop would not advance.
    for (std::size_t i = 0; i + step <= words.size(); i += step)
        out.push_back(showValue(words.data() + i, format, order));
    return out;
}

} // namespace qx::host
