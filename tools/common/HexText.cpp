/*
 * Turns bytes and 16-bit words into upper-case hex text, four bits a digit, through one shared
 * digit table.
 */
#include "tools/common/HexText.h"

namespace qx::tools {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

} // namespace

std::string hexText(ByteView bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string hexWord(std::uint16_t word)
{
    std::string text = "0x";
    // 0x01A5 is shifted by 12, 8, 4 and 0, giving 0, 1, A and 5.
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kDigits[(word >> shift) & 0x0F];
    return text;
}

} // namespace qx::tools
