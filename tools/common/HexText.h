// Bytes and words as a person reads them in a trace or a table.
#ifndef QX_TOOLS_COMMON_HEX_TEXT_H
#define QX_TOOLS_COMMON_HEX_TEXT_H

#include "tools/common/ByteView.h"

#include <cstdint>
#include <string>

namespace qx::tools {

// "01 03 00 00": two upper-case digits a byte, one space between; "" for none.
std::string hexText(ByteView bytes);
// "0x00FF": a 16-bit word (an address, a register value) in four digits.
std::string hexWord(std::uint16_t word);

} // namespace qx::tools

#endif
