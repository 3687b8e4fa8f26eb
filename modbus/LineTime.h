// Times of a Modbus RTU serial line that follow from its character format:
// how long a character takes and the silence that ends a frame. Header-only,
// for everything that paces or measures the line (the host console, the
// simulated PLC, the benchmark master).
#ifndef QX_MODBUS_LINE_TIME_H
#define QX_MODBUS_LINE_TIME_H

#include <chrono>

namespace qx {

// A start bit, 8 data bits, the parity bit if any ('E' or 'O') and the stop bits.
constexpr int rtuCharacterBits(char parity, int stopBits)
{
    return 1 + 8 + (parity == 'N' ? 0 : 1) + stopBits;
}

// A character's bits at `baud` (a baud of 0 or less counts as 1).
constexpr std::chrono::nanoseconds rtuCharacterTime(int characterBits, int baud)
{
    return std::chrono::nanoseconds(1000000000LL * characterBits / (baud > 0 ? baud : 1));
}

// 3.5 characters, and a fixed 1.75 ms above 19200 baud, where a character is
// too short for a station to time its silence reliably.
constexpr std::chrono::nanoseconds rtuFrameGap(int baud, std::chrono::nanoseconds characterTime)
{
    return baud > 19200 ? std::chrono::nanoseconds(1750000) : characterTime * 7 / 2;
}

} // namespace qx

#endif
