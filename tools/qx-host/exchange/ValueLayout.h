// A value's words as they travel, and its bytes as the value holds them:
// the one place that lays a number or a string out over registers, for the
// values shown and the values written alike.
#ifndef QX_HOST_VALUE_LAYOUT_H
#define QX_HOST_VALUE_LAYOUT_H

#include "exchange/VariableFormat.h"
#include "tools/common/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx::host {

// The bytes of the value in `words` (wordsPerValue(format) of them): a
// number's most significant first, a string's characters in order.
std::vector<std::uint8_t> valueBytes(const std::uint16_t* words, ValueFormat format, ByteOrder order);
// The words that carry `bytes` (as valueBytes gives them) on the wire.
std::vector<std::uint16_t> valueWords(const std::vector<std::uint8_t>& bytes, ValueFormat format, ByteOrder order);

// The words of a value written as `text` in `format`: decimal or 0x hex
// whole numbers (0b binary for bin), decimal floats, a string's characters.
// A text that is no value of the format, or one that does not fit it, gives
// a message saying what the format takes. u16 takes -32768 to 65535, a
// negative one as its 16-bit two's complement, as words were always written.
qx::tools::Result<std::vector<std::uint16_t>> encodeValue(const std::string& text, ValueFormat format,
                                                          ByteOrder order);

} // namespace qx::host

#endif
