// A line speed that termios has no Bxxx constant for (250000, say), set on
// an open terminal through Linux's termios2 interface. Kept apart: that
// interface's header clashes with <termios.h>.
#ifndef QX_TOOLS_COMMON_ANY_BAUD_RATE_H
#define QX_TOOLS_COMMON_ANY_BAUD_RATE_H

namespace qx::tools {

// Sets input and output speed of `fd` to `baud`; false with errno set when
// the device refuses it.
bool setAnyBaudRate(int fd, int baud);

} // namespace qx::tools

#endif
