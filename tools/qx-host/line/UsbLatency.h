// A USB serial adapter holds the bytes it receives until its latency timer
// runs out (16 ms by default on FTDI adapters) before it passes them on: a
// reply then arrives up to that much later than the line delivered it. On
// Linux the host asks for low latency (ASYNC_LOW_LATENCY, which sets the
// timer to 1 ms) and says in its opening line what it got.
#ifndef QX_HOST_USB_LATENCY_H
#define QX_HOST_USB_LATENCY_H

#include <QString>

#include <optional>
#include <string>

namespace qx::host {

// What the opening found of a device's USB latency.
struct UsbLatency {
    bool usb = false;            // a ttyUSB or ttyACM device
    std::string name;            // "ttyUSB0"
    std::string timerFile;       // its latency_timer in sysfs, empty when there is none
    std::optional<int> beforeMs; // the timer as found
    std::optional<int> afterMs;  // and after low latency was asked for
    std::string refusal;         // why low latency was not set, empty when it was
};

// The sysfs file of `name`'s latency timer below `sysRoot` ("/sys"), or
// empty when the adapter has none (a CDC-ACM device).
std::string latencyTimerFile(const std::string& sysRoot, const std::string& name);

// Reads the timer of the open device `fd` at `path`, asks for low latency,
// reads it again. Linux only; elsewhere, and for a device that is no USB
// adapter, usb stays false.
UsbLatency lowerUsbLatency(int fd, const QString& path, const std::string& sysRoot = "/sys");

// The opening line: "USB adapter latency 16 ms, set to 1 ms", or why not;
// empty for a device that is no USB adapter.
QString usbLatencyNote(const UsbLatency& latency);

} // namespace qx::host

#endif
