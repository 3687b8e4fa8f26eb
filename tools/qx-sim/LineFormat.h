// The character format of the simulator's line and every time that follows
// from it: how long a character takes, the silence that ends a frame, and a
// frame's time on the wire.
#ifndef QX_TOOLS_QX_SIM_LINE_FORMAT_H
#define QX_TOOLS_QX_SIM_LINE_FORMAT_H

#include <chrono>
#include <cstddef>

namespace qx::sim {

struct LineFormat {
    int baud = 9600;
    char parity = 'N';  // 'N', 'E' or 'O'; 8 data bits always
    int stopBits = 1;   // 1 or 2

    // A start bit, 8 data bits, the parity bit if any and the stop bits.
    int bitsPerCharacter() const;
    // A character's bits at the baud rate.
    std::chrono::nanoseconds characterTime() const;
    // The silence that ends a frame: 3.5 characters, 1.75 ms above 19200 baud.
    std::chrono::nanoseconds frameGap() const;

    // A frame's characters back to back.
    std::chrono::nanoseconds frameTime(std::size_t bytes) const
    {
        return characterTime() * static_cast<long long>(bytes);
    }
};

} // namespace qx::sim

#endif
