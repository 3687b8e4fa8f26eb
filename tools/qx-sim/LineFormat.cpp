/*
 * Hands the line's parity, stop bits and speed to the shared RTU timing functions, each result
 * feeding the next.
 */
#include "tools/qx-sim/LineFormat.h"

#include "modbus/LineTime.h"

namespace qx::sim {

int LineFormat::bitsPerCharacter() const
{
    return rtuCharacterBits(parity, stopBits);
}

std::chrono::nanoseconds LineFormat::characterTime() const
{
    return rtuCharacterTime(bitsPerCharacter(), baud);
}

std::chrono::nanoseconds LineFormat::frameGap() const
{
    return rtuFrameGap(baud, characterTime());
}

} // namespace qx::sim
