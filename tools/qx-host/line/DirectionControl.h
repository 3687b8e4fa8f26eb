// RS-485 direction control: a two-wire RS-485 line carries one direction at
// a time, so the adapter's driver must transmit only while a request goes
// out and listen at once after its last bit. Either the port does it (the
// kernel's RS-485 mode on Linux, RTS_CONTROL_TOGGLE on Windows), or the
// host switches RTS itself around each request, from user space: raise,
// write, drain, wait the delay, drop.
#ifndef QX_HOST_DIRECTION_CONTROL_H
#define QX_HOST_DIRECTION_CONTROL_H

#include "tools/common/Result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace qx::host {

enum class DirectionControl { None, Port, RtsToggle };

struct Rs485Settings {
    DirectionControl control = DirectionControl::None;
    int delayBeforeUs = 0;        // transmit level held this long before the first bit
    int delayAfterUs = 0;         // and this long after the last
    bool transmitOnHigh = true;   // --rts-polarity high: RTS raised transmits
};

// A port as the system calls of direction control take it: a descriptor on
// Linux, a HANDLE on Windows.
using PortHandle = std::intptr_t;

// The system calls that switch RTS and wait for the output to leave: the
// system's own, or a test's fake that records them.
class LineSystem {
public:
    virtual ~LineSystem() = default;
    // Sets RTS to `raised`; false with the system's reason.
    virtual bool setRts(PortHandle port, bool raised, std::string* reason) = 0;
    // Returns once every byte written has left the port's shift register.
    virtual bool drain(PortHandle port) = 0;
    virtual void sleepFor(std::chrono::microseconds time) = 0;
};

// The running system's calls.
LineSystem& systemLine();

// Switches the direction from user space around each request.
class RtsToggle {
public:
    RtsToggle(const Rs485Settings& settings, LineSystem& system) : settings_(settings), system_(system) {}

    // Puts the port in receive, as it must be between requests; a port
    // that cannot switch RTS (a pseudo-terminal) is refused, naming
    // `device` and what to try instead.
    qx::tools::Status prepare(PortHandle port, const std::string& device);
    // Transmit level, the delay before, `write`, drain, the delay after,
    // receive level: RTS goes back to receive whatever `write` did.
    bool send(PortHandle port, const std::function<bool()>& write);

private:
    bool level(bool transmit) const { return transmit == settings_.transmitOnHigh; }
    void wait(int us);

    Rs485Settings settings_;
    LineSystem& system_;
};

// "--rs485" or "--rts-toggle", for the refusals.
std::string directionOption(DirectionControl control);

// The one-line refusal of a port that will not take `control`, with the
// system's `reason`.
std::string directionRefusal(const std::string& device, DirectionControl control, const std::string& reason);

// Linux only: the kernel's RS-485 mode on `fd` (enabled, RTS at the
// transmit level on send and the other after it, the delays in whole
// milliseconds, rounded up), or the refusal. `note` says how the delays
// were set when they had to be rounded.
qx::tools::Status enableKernelRs485(int fd, const std::string& device, const Rs485Settings& settings,
                                    std::string* note);

} // namespace qx::host

#endif
