// A line speed that termios has no Bxxx constant for (250000, say), set on
// an open terminal through Linux's termios2 interface. Kept apart: that
// interface's header clashes with <termios.h>.
#ifndef QX_TOOLS_COMMON_ANY_BAUD_RATE_H
#define QX_TOOLS_COMMON_ANY_BAUD_RATE_H

namespace qx::tools {

// Sets input and output speed of `fd` to `baud`; false with errno set when
// the device refuses it.
bool setAnyBaudRate(int fd, int baud);

// The output speed `fd` is set to, in bits per second, whatever way it was
// set; -1 when the terminal does not say. On a pseudo-terminal's master it
// is the speed the program on the other side set.
int currentBaudRate(int fd);

} // namespace qx::tools

#endif
