// A Modbus RTU line's character format and the times that follow from it:
// how long a character takes, the silence that ends a frame and a frame's
// time on the wire. Shared by the host console, the simulated PLC and the
// benchmark master, which all pace or measure the same line.
#ifndef QX_TOOLS_COMMON_LINE_SETTINGS_H
#define QX_TOOLS_COMMON_LINE_SETTINGS_H

#include "tools/common/Result.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace qx::tools {

struct LineSettings {
    int baud = 9600;
    char parity = 'N'; // 'N', 'E' or 'O'; 8 data bits always
    int stopBits = 1;  // 1 or 2

    // A start bit, 8 data bits, the parity bit if any and the stop bits.
    int characterBits() const;
    std::chrono::nanoseconds characterTime() const;
    // The silence that ends a frame: 3.5 characters, 1.75 ms above 19200 baud.
    std::chrono::nanoseconds frameSilence() const;
    // A frame's characters back to back.
    std::chrono::nanoseconds frameTime(std::size_t bytes) const
    {
        return characterTime() * static_cast<long long>(bytes);
    }
    // "9600 baud 8N1".
    std::string text() const;
};

// The parity and stop bits a line can have; the speed is the device's to
// judge (checkSpeed in RawLine.h for the POSIX ones).
Status checkFraming(const LineSettings& line);

} // namespace qx::tools

#endif
