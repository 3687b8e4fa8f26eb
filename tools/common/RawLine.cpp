/*
 * Puts an open terminal into raw mode through termios. setRawLine reads the current settings,
 * reduces them to raw 8N1, applies the speed and only then adds parity and stop bits and reads
 * them back. The helpers leave the reason for a refusal in errno, which systemError turns into
 * text.
 */
#include "tools/common/RawLine.h"

#ifdef __linux__
#include "tools/common/AnyBaudRate.h"
#endif

#include <cerrno>
#include <cstring>
#include <termios.h>

namespace qx::tools {

namespace {

std::string systemError()
{
    return std::strerror(errno);
}

// termios speeds are B constants that need not equal the baud number, hence the table; *speed
// stays untouched when the number has no name.
bool standardSpeed(int baud, speed_t* speed)
{
    static const struct { int baud; speed_t speed; } kSpeeds[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& entry : kSpeeds) {
        if (entry.baud == baud) {
            *speed = entry.speed;
            return true;
        }
    }
    return false;
}

bool setSpeed(int fd, termios* tio, int baud)
{
    speed_t speed{};
    if (standardSpeed(baud, &speed))
        return cfsetispeed(tio, speed) == 0 && cfsetospeed(tio, speed) == 0 && tcsetattr(fd, TCSANOW, tio) == 0;
#ifdef __linux__
    // The raw flags go to the device first, with the speed tio already held, because
    // setAnyBaudRate gets only the descriptor and the number and cannot apply tio.
    return tcsetattr(fd, TCSANOW, tio) == 0 && setAnyBaudRate(fd, baud);
#else
    errno = EINVAL;
    return false;
#endif
}

// Raw 8-bit line without flow control, no parity, 1 stop bit; VMIN 1 and
// VTIME 0 for reads that return at once under O_NONBLOCK.
termios rawLine(termios tio)
{
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // setFraming only adds flags, so parity or a second stop bit left by an earlier user of the
    // device must be cleared here.
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tio;
}

// 8E1 gives PARENB, 8O2 gives PARENB, PARODD and CSTOPB, and 8N1 gives 0, which setRawLine takes
// as nothing left to set.
tcflag_t frameFlags(const LineSettings& line)
{
    tcflag_t flags = line.stopBits == 2 ? CSTOPB : 0;
    if (line.parity != 'N')
        flags |= PARENB | (line.parity == 'O' ? PARODD : 0);
    return flags;
}

Failure parityRefused(const std::string& device, const LineSettings& line)
{
    return failure(device + " refuses parity " + line.parity + " (a pseudo-terminal takes N only)");
}

// Adds the parity and stop bits `frame` to the raw line and checks that the
// device kept them.
Status setFraming(int fd, const std::string& device, const LineSettings& line, tcflag_t frame)
{
    termios tio{};
    termios applied{};
    if (tcgetattr(fd, &tio) != 0)
        return failure(device + " lost its line settings: " + systemError());
    tio.c_cflag |= frame;
    if (tcsetattr(fd, TCSANOW, &tio) != 0 || tcgetattr(fd, &applied) != 0) {
        // With parity N the frame is non-zero only for 2 stop bits, so the refusal can name them;
        // otherwise parity is named.
        if (line.parity != 'N')
            return parityRefused(device, line);
        return failure(device + " refuses 2 stop bits");
    }
    // tcsetattr reports success once it could make any of the changes, so only the flags read back
    // show what took effect.
    const tcflag_t kept = applied.c_cflag & (PARENB | PARODD | CSTOPB);
    if ((kept & (PARENB | PARODD)) != (frame & (PARENB | PARODD)))
        return parityRefused(device, line);
    if ((kept & CSTOPB) != (frame & CSTOPB))
        return failure(device + " refuses " + std::to_string(line.stopBits) + " stop bits");
    return {};
}

} // namespace

bool isStandardSpeed(int baud)
{
    speed_t speed{};
    return standardSpeed(baud, &speed);
}

Status setRawLine(int fd, const std::string& device, const LineSettings& line, Framing framing)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return failure(device + " is not a serial device");
    tio = rawLine(tio);
    // No system call has failed at this point, so errno is set by hand to give the message its
    // reason.
    if (line.baud <= 0)
        errno = EINVAL;
    if (line.baud <= 0 || !setSpeed(fd, &tio, line.baud))
        return failure(device + " refuses " + std::to_string(line.baud) + " baud: " + systemError());
    const tcflag_t frame = framing == Framing::TimesOnly ? 0 : frameFlags(line);
    if (frame != 0) {
        const Status framed = setFraming(fd, device, line, frame);
        if (!framed)
            return framed;
    }
    // Bytes received or queued under the old settings would be garbage in the first frame.
    tcflush(fd, TCIOFLUSH);
    return {};
}

} // namespace qx::tools
