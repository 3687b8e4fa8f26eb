/*
 * Asks the driver of a USB serial adapter for low latency and words the result for the opening
 * lines. lowerUsbLatency() resolves the device path, reads the timer, makes the request on the
 * open descriptor and reads the timer again. A step that fails leaves its mark in the returned
 * record instead of ending the call, and usbLatencyNote() works from that record alone.
 */
#include "line/UsbLatency.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fstream>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace qx::host {

namespace {

std::optional<int> readTimer(const std::string& file)
{
    std::ifstream in(file);
    int ms = 0;
    // An empty path, a file that does not open and text that is no number all give nullopt.
    if (file.empty() || !(in >> ms))
        return std::nullopt;
    return ms;
}

bool isUsbName(const std::string& name)
{
    // rfind() from position 0 can match only at the start, so this is a prefix test.
    return name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
}

// Asks the driver for low latency; empty, or why it would not.
std::string askLowLatency(int fd)
{
#ifdef __linux__
    serial_struct serial{};
    // TIOCSSERIAL takes the whole structure, so the present settings are read first and only the
    // one flag is added.
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return std::string("TIOCGSERIAL: ") + std::strerror(errno);
    serial.flags = static_cast<int>(static_cast<unsigned>(serial.flags) | ASYNC_LOW_LATENCY);
    if (ioctl(fd, TIOCSSERIAL, &serial) != 0)
        return std::string("TIOCSSERIAL: ") + std::strerror(errno);
    return std::string();
#else
    (void)fd;
    return "no low-latency setting on this system";
#endif
}

} // namespace

std::string latencyTimerFile(const std::string& sysRoot, const std::string& name)
{
    const std::string file = sysRoot + "/class/tty/" + name + "/device/latency_timer";
    return QFileInfo::exists(QFile::decodeName(file.c_str())) ? file : std::string();
}

UsbLatency lowerUsbLatency(int fd, const QString& path, const std::string& sysRoot)
{
    UsbLatency latency;
    // /dev/serial/by-id names are links to the ttyUSB device.
    latency.name = QFile::encodeName(QFileInfo(QFileInfo(path).canonicalFilePath()).fileName()).constData();
    latency.usb = isUsbName(latency.name);
    if (!latency.usb)
        return latency;
    latency.timerFile = latencyTimerFile(sysRoot, latency.name);
    // This has to be read before the request, or it would show the lowered value.
    latency.beforeMs = readTimer(latency.timerFile);
    latency.refusal = askLowLatency(fd);
    latency.afterMs = readTimer(latency.timerFile);
    return latency;
}

QString usbLatencyNote(const UsbLatency& latency)
{
    if (!latency.usb)
        return QString();
    const QString name = QString::fromUtf8(latency.name.c_str());
    const QString refusal = QString::fromUtf8(latency.refusal.c_str());
    if (!latency.beforeMs) {
        return latency.refusal.empty()
                   ? QStringLiteral("USB adapter %1: low latency set (it has no latency timer to read)").arg(name)
                   : QStringLiteral("USB adapter %1: low latency not set (%2); it has no latency timer to read")
                         .arg(name, refusal);
    }
    const int before = *latency.beforeMs;
    // A failed second read counts as unchanged, so the note never claims a lowering that was not
    // seen.
    const int after = latency.afterMs.value_or(before);
    if (after < before)
        return QStringLiteral("USB adapter latency %1 ms, set to %2 ms").arg(before).arg(after);
    // At 1 ms or less there is nothing to gain, so a refusal is not mentioned.
    if (before <= 1)
        return QStringLiteral("USB adapter latency %1 ms").arg(before);
    const QString why = latency.refusal.empty() ? QStringLiteral("the driver kept it") : refusal;
    return QStringLiteral("USB adapter latency %1 ms, not lowered (%2): replies may wait up to %1 ms more; as root, "
                          "write 1 to %3")
        .arg(before).arg(why, QString::fromUtf8(latency.timerFile.c_str()));
}

} // namespace qx::host
