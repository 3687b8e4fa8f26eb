#include "SerialTransport.h"

#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#endif

namespace qx::host {

namespace {

QSerialPort::Parity parityOf(char parity)
{
    switch (parity) {
    case 'E': return QSerialPort::EvenParity;
    case 'O': return QSerialPort::OddParity;
    default:  return QSerialPort::NoParity;
    }
}

// Milliseconds left until `deadline`, rounded up so that a wait never ends
// before it; 0 once it has passed.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// A wait for input is cut into slices this long, so that a stop request
// ends it soon whatever the reply time-out.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

// How long after its last bit a character is awaited on a paced wait: the
// device (or the station's own timing) hands it over some tens of
// microseconds late, and a wait that ends before it costs another wake-up.
constexpr auto kHandOver = std::chrono::microseconds(100);

// "a regular file" when `device` exists and is no character device (a
// serial port or pseudo-terminal is one); empty otherwise.
QString notADevice(const QString& device)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(device.toLocal8Bit().constData(), &info) != 0 || S_ISCHR(info.st_mode))
        return QString();
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    return S_ISREG(info.st_mode) ? QStringLiteral("a regular file") : QStringLiteral("not a character device");
#else
    (void)device;
    return QString();
#endif
}

} // namespace

bool SerialTransport::open(const LineSettings& settings, QString* error)
{
    timing_ = LineTiming(settings);
    port_.setPortName(settings.device);
    const QString kind = notADevice(settings.device);
    if (!kind.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 is not a serial device (it is %2): give the PLC's serial port, "
                                    "e.g. /dev/ttyUSB0").arg(settings.device, kind);
        return false;
    }
    QString failed;
    if (!port_.open(QIODevice::ReadWrite))
        failed = QStringLiteral("cannot open %1").arg(settings.device);
    else if (!port_.setBaudRate(settings.baud))
        failed = QStringLiteral("%1 refuses %2 baud").arg(settings.device).arg(settings.baud);
    else if (!port_.setDataBits(QSerialPort::Data8) || !port_.setFlowControl(QSerialPort::NoFlowControl))
        failed = QStringLiteral("%1 refuses 8 data bits without flow control").arg(settings.device);
    else if (!port_.setParity(parityOf(settings.parity)))
        // A pseudo-terminal keeps no parity setting: only N works there.
        failed = QStringLiteral("%1 refuses parity %2 (a pseudo-terminal takes N only)")
                     .arg(settings.device, QString(QLatin1Char(settings.parity)));
    else if (!port_.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop))
        failed = QStringLiteral("%1 refuses %2 stop bits").arg(settings.device).arg(settings.stopBits);
    if (failed.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(failed, port_.errorString());
    port_.close();
    return false;
}

void SerialTransport::dropInput()
{
#ifdef Q_OS_UNIX
    // The bytes go straight from the device (receive), so QSerialPort holds
    // none: reading what is there drops it, one system call when nothing is,
    // where a flush of the port took an ioctl and QSerialPort's bookkeeping.
    const int fd = static_cast<int>(port_.handle());
    if (fd >= 0) {
        char bytes[256];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        return;
    }
#endif
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

bool SerialTransport::send(const QByteArray& bytes)
{
#ifdef Q_OS_UNIX
    // Straight to the device: going through QSerialPort's write buffer and
    // its notifier costs a few tens of microseconds per request, a tenth of
    // the line's silence at 115200 baud. The port is non-blocking, so a full
    // output buffer is waited out with poll().
    const int fd = static_cast<int>(port_.handle());
    qint64 done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd writable{fd, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && ::poll(&writable, 1, 1000) > 0)
            continue;
        error_ = QStringLiteral("write to %1 failed: %2")
                     .arg(port_.portName(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (fd >= 0) {
        // The earliest a reply can start: the request's characters and the
        // silence after them.
        replyStart_ = Clock::now() + timing_.transmissionTime(bytes.size()) + timing_.frameSilence();
        received_ = 0;
        return true;
    }
#endif
    if (port_.write(bytes) != bytes.size()) {
        error_ = QStringLiteral("write to %1 failed: %2").arg(port_.portName(), port_.errorString());
        return false;
    }
    // QSerialPort writes from its own buffer; this hands the bytes to the
    // device now instead of on the next event.
    while (port_.bytesToWrite() > 0) {
        if (!port_.waitForBytesWritten(1000)) {
            error_ = QStringLiteral("write to %1 failed: %2").arg(port_.portName(), port_.errorString());
            return false;
        }
    }
    return true;
}

#ifdef Q_OS_UNIX
// Waits until the device has input; false when none came by `deadline` or
// by a stop request (input already there still counts after them), or when
// it hung up or failed.
bool SerialTransport::waitForInput(int fd, Clock::time_point deadline) const
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        const auto wait = stopRequested() ? std::chrono::nanoseconds(0)
                                          : std::clamp<std::chrono::nanoseconds>(left, std::chrono::nanoseconds(0),
                                                                                  kWaitSlice);
        const timespec timeout{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::ppoll(&readable, 1, &timeout, nullptr);
        if (ready > 0)
            return (readable.revents & POLLIN) != 0;
        if ((ready < 0 && errno != EINTR) || left <= wait || stopRequested())
            return false;
    }
}

// Sleeps until `until` when that is still ahead and before `deadline`, in
// slices that a stop request ends; whether it slept to the end.
bool SerialTransport::sleepUntil(Clock::time_point until, Clock::time_point deadline) const
{
    if (until <= Clock::now() || until >= deadline)
        return false;
    while (Clock::now() < until) {
        if (stopRequested())
            return false;
        std::this_thread::sleep_until(std::min<Clock::time_point>(until, Clock::now() + kWaitSlice));
    }
    return true;
}

// Straight from the device too, with a wait to the microsecond: the bytes
// never pass through QSerialPort's buffer, which stays empty.
QByteArray SerialTransport::receiveFromDevice(int fd, int expected, Clock::time_point deadline)
{
    QByteArray reply(expected, '\0');
    int got = 0;
    // The reply's characters come at the line's pace from replyStart_, so
    // once its first bytes are in, the wait is for when those asked for can
    // be, not for each character as it arrives. A reply that falls more than
    // a character behind that pace moves replyStart_ to what its bytes show.
    const auto character = timing_.characterTime();
    const int before = received_; // of the same reply, by earlier calls
    // Past a character's due time, as a device hands it over a little after.
    const auto due = [&](int bytes) { return replyStart_ + character * bytes + kHandOver; };
    // On a line that keeps that pace, even the first bytes are waited for
    // until they can be in, rather than woken up for as they arrive.
    bool slept = (before > 0 || pacedLine_) && sleepUntil(due(before + expected), deadline);
    while (got < expected && (slept || waitForInput(fd, deadline))) {
        const ssize_t n = ::read(fd, reply.data() + got, static_cast<size_t>(expected - got));
        slept = false;
        // Nothing there (0 bytes, as QSerialPort sets no minimum, or
        // EAGAIN): wait for input.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        got += static_cast<int>(n);
        const Clock::time_point now = Clock::now();
        if (now > replyStart_ + character * (before + got + 2))
            replyStart_ = now - character * (before + got);
        // Bytes still to come show the pace; a reply in before its pace
        // allows shows a line faster than it (a pseudo-terminal).
        if (got < expected)
            pacedLine_ = true;
        else if (now < replyStart_ + character * (before + got))
            pacedLine_ = false;
        if (got < expected)
            slept = sleepUntil(due(before + expected), deadline);
    }
    reply.truncate(got);
    // Whatever else has come in belongs to this reply too (a longer frame
    // than the request's answer): taken without waiting.
    char more[256];
    ssize_t n;
    while (got >= expected && (n = ::read(fd, more, sizeof more)) > 0)
        reply.append(more, static_cast<int>(n));
    received_ += reply.size();
    return reply;
}
#endif

QByteArray SerialTransport::receive(int expected, Clock::time_point deadline)
{
#ifdef Q_OS_UNIX
    const int fd = static_cast<int>(port_.handle());
    if (fd >= 0)
        return receiveFromDevice(fd, expected, deadline);
#endif
    while (port_.bytesAvailable() < expected && !stopRequested()) {
        const int wait = std::min(millisecondsUntil(deadline), static_cast<int>(kWaitSlice.count()));
        if (wait == 0)
            break;
        port_.waitForReadyRead(wait);
    }
    return port_.readAll();
}

} // namespace qx::host
