// Settings of the host's serial line and the reply waits that follow from
// them; the character format and its times are the tools' common ones.
#ifndef QX_HOST_LINE_SETTINGS_H
#define QX_HOST_LINE_SETTINGS_H

#include "line/DirectionControl.h"
#include "tools/common/LineSettings.h"

#include <QString>

#include <chrono>

namespace qx::host {

using Clock = std::chrono::steady_clock;

// The PLC's allowance for acting on a request, in the computed time-out.
inline constexpr int kTurnaroundMs = 250;

// Speed, parity and stop bits (8 data bits) of the common line settings,
// with the device and the reply time-out.
struct LineSettings : qx::tools::LineSettings {
    QString device;        // serial device or pseudo-terminal
    int timeoutMs = 0;     // reply time-out; 0 = computed from the reply length
    // Parity and stop bits only set the line's times, not the device: a
    // pseudo-terminal (the simulated PLC's line) keeps neither.
    bool framingTimesOnly = false;
    // Added to every reply time-out: a device server's network and its own
    // buffering (RTU over TCP).
    int networkAllowanceMs = 0;
    // How a two-wire RS-485 line's direction is switched.
    Rs485Settings rs485;
};

// Character time, inter-frame silence and reply time-outs of one line.
class LineTiming {
public:
    explicit LineTiming(const LineSettings& settings);

    // Bits one character takes on the line: start, 8 data, parity, stop.
    int bitsPerCharacter() const { return format_.characterBits(); }
    std::chrono::nanoseconds characterTime() const { return format_.characterTime(); }
    // Quiet time that must separate two frames: 3.5 characters, and a fixed
    // 1.75 ms above 19200 baud, the least a station's frame timer may count.
    std::chrono::nanoseconds frameSilence() const { return format_.frameSilence(); }
    // Time the bytes of a frame of `bytes` characters take on the wire.
    std::chrono::nanoseconds transmissionTime(int bytes) const
    {
        return format_.frameTime(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    }
    // Longest wait for a reply of `replyLength` bytes, counted from the end of
    // the request's transmission: the reply's line time, the silence before
    // it and a turnaround allowance of kTurnaroundMs, unless overridden;
    // either way with the network allowance.
    std::chrono::nanoseconds replyTimeout(int replyLength) const;

private:
    qx::tools::LineSettings format_;
    int timeoutOverrideMs_;
    int networkAllowanceMs_;
};

} // namespace qx::host

#endif
