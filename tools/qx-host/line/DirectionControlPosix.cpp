/*
 * Supplies the POSIX calls behind RtsToggle, and on Linux hands direction switching to the
 * kernel's RS-485 mode instead. Failures carry the name of the ioctl and the system's error text.
 */
#include "line/DirectionControl.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace qx::host {

namespace {

class PosixLine : public LineSystem {
public:
    bool setRts(PortHandle port, bool raised, std::string* reason) override
    {
        const int rts = TIOCM_RTS;
        // TIOCMBIS and TIOCMBIC change only the bits given, so the other modem lines, such as DTR,
        // keep their state.
        if (ioctl(static_cast<int>(port), raised ? TIOCMBIS : TIOCMBIC, &rts) == 0)
            return true;
        *reason = std::string(raised ? "TIOCMBIS: " : "TIOCMBIC: ") + std::strerror(errno);
        return false;
    }
    bool drain(PortHandle port) override { return tcdrain(static_cast<int>(port)) == 0; }
    void sleepFor(std::chrono::microseconds time) override { std::this_thread::sleep_for(time); }
};

} // namespace

LineSystem& systemLine()
{
    // Built on the first call and kept until the program ends, so a reference held by an RtsToggle
    // stays valid.
    static PosixLine line;
    return line;
}

qx::tools::Status enableKernelRs485(int fd, const std::string& device, const Rs485Settings& settings,
                                    std::string* note)
{
#ifdef __linux__
    serial_rs485 rs485{};
    rs485.flags = SER_RS485_ENABLED | (settings.transmitOnHigh ? SER_RS485_RTS_ON_SEND : SER_RS485_RTS_AFTER_SEND);
    // The kernel counts these delays in milliseconds.
    const auto ms = [](int us) { return static_cast<__u32>((us + 999) / 1000); };
    // Rounding up never shortens a delay: 1500 us becomes (1500 + 999) / 1000 = 2 ms, 1000 us
    // stays 1 ms and 0 stays 0.
    rs485.delay_rts_before_send = ms(settings.delayBeforeUs);
    rs485.delay_rts_after_send = ms(settings.delayAfterUs);
    if (ioctl(fd, TIOCSRS485, &rs485) != 0)
        return qx::tools::failure(
            directionRefusal(device, DirectionControl::Port, std::string("TIOCSRS485: ") + std::strerror(errno)));
    // The note is left untouched when both delays are whole milliseconds.
    if (settings.delayBeforeUs % 1000 != 0 || settings.delayAfterUs % 1000 != 0)
        *note = "RS-485 delays set to " + std::to_string(rs485.delay_rts_before_send) + " ms before and "
                + std::to_string(rs485.delay_rts_after_send) + " ms after: the kernel counts whole milliseconds";
    return {};
#else
    (void)fd;
    (void)settings;
    (void)note;
    return qx::tools::failure(directionRefusal(device, DirectionControl::Port, "no RS-485 mode on this system"));
#endif
}

} // namespace qx::host
