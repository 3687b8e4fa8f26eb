// Settings of the serial line and the times that follow from them.
#ifndef QX_HOST_LINE_SETTINGS_H
#define QX_HOST_LINE_SETTINGS_H

#include <QString>

#include <chrono>

namespace qx::host {

using Clock = std::chrono::steady_clock;

// The PLC's allowance for acting on a request, in the computed time-out.
inline constexpr int kTurnaroundMs = 250;

struct LineSettings {
    QString device;        // serial device or pseudo-terminal
    int baud = 9600;
    char parity = 'N';     // 'N', 'E' or 'O'; data bits are always 8
    int stopBits = 1;      // 1 or 2
    int timeoutMs = 0;     // reply time-out; 0 = computed from the reply length
    // Parity and stop bits only set the line's times, not the device: a
    // pseudo-terminal (the simulated PLC's line) keeps neither.
    bool framingTimesOnly = false;
};

// Character time, inter-frame silence and reply time-outs of one line.
class LineTiming {
public:
    explicit LineTiming(const LineSettings& settings);

    // Bits one character takes on the line: start, 8 data, parity, stop.
    int bitsPerCharacter() const { return bitsPerCharacter_; }
    std::chrono::nanoseconds characterTime() const { return characterTime_; }
    // Quiet time that must separate two frames: 3.5 characters, and a fixed
    // 1.75 ms above 19200 baud, the least a station's frame timer may count.
    std::chrono::nanoseconds frameSilence() const;
    // Time the bytes of a frame of `bytes` characters take on the wire.
    std::chrono::nanoseconds transmissionTime(int bytes) const { return characterTime_ * bytes; }
    // Longest wait for a reply of `replyLength` bytes, counted from the end of
    // the request's transmission: the reply's line time, the silence before
    // it and a turnaround allowance of kTurnaroundMs, unless overridden.
    std::chrono::nanoseconds replyTimeout(int replyLength) const;

private:
    int baud_;
    int bitsPerCharacter_;
    std::chrono::nanoseconds characterTime_;
    int timeoutOverrideMs_;
};

} // namespace qx::host

#endif
