// A POSIX terminal (a serial device or a pseudo-terminal) set up as a raw
// Modbus RTU line: every byte passes unchanged, 8 data bits, no flow
// control, the line's speed, parity and stop bits. Not on Windows, whose
// ports the host console opens through the communications API.
#ifndef QX_TOOLS_COMMON_RAW_LINE_H
#define QX_TOOLS_COMMON_RAW_LINE_H

#include "tools/common/LineSettings.h"
#include "tools/common/Result.h"

#include <string>

namespace qx::tools {

// Whether `baud` is one of termios's named speeds (50 to 4000000 baud).
bool isStandardSpeed(int baud);

// What the line keeps of the character format. A pseudo-terminal keeps no
// parity or stop bits: there they only set the line's times.
enum class Framing { OnDevice, TimesOnly };

// Sets up the open terminal `fd` in two steps, so that a refusal names the
// setting refused: the raw line at its speed (a speed termios has no name
// for through termios2, on Linux), then parity and stop bits, read back, as
// a device may take the call and keep its own. Reads then return at once:
// with O_NONBLOCK an empty line reads as EAGAIN and one that went away as 0
// bytes. Pending input and output are dropped. The failure names `device`.
Status setRawLine(int fd, const std::string& device, const LineSettings& line, Framing framing);

} // namespace qx::tools

#endif
