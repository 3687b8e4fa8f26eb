/*
 * Translates format and byte-order names to their enum values and back, and tells how many words a
 * value of a format fills. Parsing and naming search the same two constant tables from the top, so
 * the first matching row decides. The parsers write their output only on success, so a default the
 * caller put there survives a refused text.
 */
#include "exchange/VariableFormat.h"

#include <cctype>
#include <charconv>

namespace qx::host {

namespace {

const struct {
    const char* name;
    FormatKind kind;
} kFormats[] = {{"u16", FormatKind::U16}, {"s16", FormatKind::S16}, {"hex", FormatKind::Hex},
                {"bin", FormatKind::Bin}, {"u32", FormatKind::U32}, {"s32", FormatKind::S32},
                {"f32", FormatKind::F32}, {"u64", FormatKind::U64}, {"s64", FormatKind::S64},
                {"f64", FormatKind::F64}, {"str", FormatKind::Text}, {"str-swap", FormatKind::SwappedText}};

// The current names stand before the older ones because byteOrderName returns the first row with
// the order: CDAB prints as "CDAB", never as "LO-HI".
const struct {
    const char* name;
    ByteOrder order;
} kOrders[] = {{"ABCD", ByteOrder::ABCD}, {"CDAB", ByteOrder::CDAB}, {"BADC", ByteOrder::BADC},
               {"DCBA", ByteOrder::DCBA}, {"HI-LO", ByteOrder::ABCD}, {"LO-HI", ByteOrder::CDAB}};

// N of "str:N", from 1 to kMaxTextCharacters, or 0.
int characters(const std::string& text)
{
    int count = 0;
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, count);
    // The number must use up the whole text, so "12x" gives 0, as do an empty text and one too
    // large for an int.
    return read.ec == std::errc() && read.ptr == end && count >= 1 && count <= kMaxTextCharacters ? count : 0;
}

} // namespace

bool parseValueFormat(const std::string& text, ValueFormat* out)
{
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    for (const auto& entry : kFormats) {
        if (name != entry.name)
            continue;
        const ValueFormat format{entry.kind, 0};
        // The colon must be there for a string and absent for a number: "str" and "u16:2" are both
        // refused.
        if (format.isText() != (colon != std::string::npos))
            return false;
        const int count = format.isText() ? characters(text.substr(colon + 1)) : 0;
        if (format.isText() && count == 0)
            return false;
        *out = ValueFormat{entry.kind, count};
        return true;
    }
    return false;
}

std::string formatName(ValueFormat format)
{
    for (const auto& entry : kFormats)
        if (entry.kind == format.kind)
            return format.isText() ? std::string(entry.name) + ":" + std::to_string(format.characters) : entry.name;
    return "u16";
}

const char* formatNames() { return "u16, s16, hex, bin, u32, s32, f32, u64, s64, f64, str:N, str-swap:N"; }

bool parseByteOrder(const std::string& text, ByteOrder* out)
{
    std::string given = text;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (char& c : given)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& entry : kOrders) {
        if (given == entry.name) {
            *out = entry.order;
            return true;
        }
    }
    return false;
}

const char* byteOrderName(ByteOrder order)
{
    for (const auto& entry : kOrders)
        if (entry.order == order)
            return entry.name;
    return "CDAB";
}

int wordsPerValue(ValueFormat format)
{
    switch (format.kind) {
    case FormatKind::U32:
    case FormatKind::S32:
    case FormatKind::F32: return 2;
    case FormatKind::U64:
    case FormatKind::S64:
    case FormatKind::F64: return 4;
    case FormatKind::Text:
    // An odd last character still takes a whole word: 5 characters give (5 + 1) / 2 = 3 words.
    case FormatKind::SwappedText: return (format.characters + 1) / 2;
    default: return 1;
    }
}

} // namespace qx::host
