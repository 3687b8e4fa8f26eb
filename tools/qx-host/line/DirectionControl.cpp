/*
 * Words the refusals of direction control and switches RTS around a request. prepare() puts the
 * port in receive first, then each send() goes to transmit and back.
 */
#include "line/DirectionControl.h"

namespace qx::host {

std::string directionOption(DirectionControl control)
{
    return control == DirectionControl::RtsToggle ? "--rts-toggle" : "--rs485";
}

std::string directionRefusal(const std::string& device, DirectionControl control, const std::string& reason)
{
    if (control == DirectionControl::RtsToggle)
        return device + " refuses RTS control for --rts-toggle (" + reason
               + "): its driver cannot switch RTS; try --rs485, or an adapter that switches direction by itself";
    return device + " refuses RS-485 mode for --rs485 (" + reason
           + "): its driver has no RS-485 support; try --rts-toggle, or an adapter that switches direction by itself";
}

qx::tools::Status RtsToggle::prepare(PortHandle port, const std::string& device)
{
    std::string reason;
    // level(false) is the receive level: RTS low when transmitOnHigh is set, high otherwise.
    if (!system_.setRts(port, level(false), &reason))
        return qx::tools::failure(directionRefusal(device, DirectionControl::RtsToggle, reason));
    return {};
}

void RtsToggle::wait(int us)
{
    if (us > 0)
        system_.sleepFor(std::chrono::microseconds(us));
}

bool RtsToggle::send(PortHandle port, const std::function<bool()>& write)
{
    std::string reason;
    if (!system_.setRts(port, level(true), &reason))
        return false;
    wait(settings_.delayBeforeUs);
    // Draining before RTS changes keeps the last bytes from being cut off; a failed write skips
    // it.
    const bool written = write() && system_.drain(port);
    wait(settings_.delayAfterUs);
    // setRts() stands first so that it runs even when the write failed.
    return system_.setRts(port, level(false), &reason) && written;
}

} // namespace qx::host
