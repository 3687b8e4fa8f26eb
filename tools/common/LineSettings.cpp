/*
 * Derives a serial line's character length, times and label from its speed, parity and stop bits,
 * leaving the RTU arithmetic to modbus/LineTime.h.
 */
#include "tools/common/LineSettings.h"

#include "modbus/LineTime.h"

namespace qx::tools {

int LineSettings::characterBits() const
{
    return rtuCharacterBits(parity, stopBits);
}

std::chrono::nanoseconds LineSettings::characterTime() const
{
    return rtuCharacterTime(characterBits(), baud);
}

std::chrono::nanoseconds LineSettings::frameSilence() const
{
    return rtuFrameGap(baud, characterTime());
}

std::string LineSettings::text() const
{
    return std::to_string(baud) + " baud 8" + parity + std::to_string(stopBits);
}

// The speed is not looked at: 0 baud with 8N1 passes here and is refused in setRawLine.
Status checkFraming(const LineSettings& line)
{
    if (line.parity != 'N' && line.parity != 'E' && line.parity != 'O')
        return failure("parity must be N, E or O");
    if (line.stopBits != 1 && line.stopBits != 2)
        return failure("stop bits must be 1 or 2");
    return {};
}

} // namespace qx::tools
