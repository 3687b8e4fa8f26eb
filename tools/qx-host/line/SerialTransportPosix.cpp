#include "line/SerialTransport.h"

#include "line/UsbLatency.h"

#include "tools/common/RawLine.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qx::host {

namespace {

QString systemError()
{
    return QString::fromUtf8(std::strerror(errno));
}

// Why a device went away, from a read of 0 bytes or the errno of a failed
// read or write. A terminal whose other end closed (a USB adapter pulled, a
// pseudo-terminal's master closed) reads 0 once the kernel has hung it up,
// but EIO while it is still doing so, and writes fail with EIO: all of it is
// the one hang-up.
QString goneReason(ssize_t n)
{
    return n == 0 || errno == EIO ? QStringLiteral("hung up") : systemError();
}

// A wait for input is cut into slices this long, so that a stop request
// ends it soon whatever the reply time-out.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

// How far the aim of a paced wait moves after each reply: three steps
// later when the wait woke before the last byte and had to wait on it, one
// step earlier when the timer woke after the last byte came. The aim
// settles where one wait in four wakes before its last byte: most replies
// then take one wake-up, a little after their last byte, and the others
// are woken by the byte itself, whatever the timer's lateness and the
// device's hand-over of characters on this machine. A step is a few
// microseconds, a fraction of the scatter of wake-ups and hand-overs,
// whatever the baud rate.
constexpr auto kAimStep = std::chrono::microseconds(8);
constexpr int kAimStepsLater = 3;

// The aim stays within a character before a character's due time and
// 1 ms after it: a reply later than that is behind its pace (a turnaround,
// a device that hands characters over in chunks), which its own bytes
// show.
constexpr auto kLatestAim = std::chrono::milliseconds(1);

// "a regular file" when `device` exists and is no character device (a
// serial port or pseudo-terminal is one); empty otherwise.
QString notADevice(const QString& device)
{
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0 || S_ISCHR(info.st_mode))
        return QString();
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    return S_ISREG(info.st_mode) ? QStringLiteral("a regular file") : QStringLiteral("not a character device");
}

} // namespace

SerialTransport::~SerialTransport()
{
    close();
}

void SerialTransport::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

qx::tools::Status SerialTransport::open(const LineSettings& settings)
{
    close();
    device_ = settings.device;
    lost_ = false;
    const QString kind = notADevice(settings.device);
    if (!kind.isEmpty())
        return qx::tools::failure(QStringLiteral("%1 is not a serial device (it is %2): give the PLC's serial port, "
                                                 "e.g. /dev/ttyUSB0").arg(settings.device, kind).toUtf8().constData());
    const QByteArray path = QFile::encodeName(settings.device);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QString failed;
    if (fd < 0)
        failed = QStringLiteral("cannot open %1: %2").arg(settings.device, systemError());
    else if (!isatty(fd))
        failed = QStringLiteral("%1 is not a serial device").arg(settings.device);
    // Two masters on one line would answer each other's replies.
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        failed = QStringLiteral("%1 is in use by another program").arg(settings.device);
    else if (const qx::tools::Status raw = qx::tools::setRawLine(
                 fd, settings.device.toUtf8().constData(), settings,
                 settings.framingTimesOnly ? qx::tools::Framing::TimesOnly : qx::tools::Framing::OnDevice);
             !raw)
        failed = QString::fromUtf8(raw.error().c_str());
    notes_.clear();
    toggle_.reset();
    if (failed.isEmpty())
        failed = setDirection(fd, settings);
    if (failed.isEmpty()) {
        if (const QString usb = usbLatencyNote(lowerUsbLatency(fd, settings.device)); !usb.isEmpty())
            notes_ << usb;
        fd_ = fd;
        timing_ = LineTiming(settings);
        return {};
    }
    if (fd >= 0)
        ::close(fd);
    return qx::tools::failure(failed.toUtf8().constData());
}

void SerialTransport::dropInput()
{
    // Reading what is there drops it: one system call when nothing is,
    // where a flush of the port takes an ioctl.
    char bytes[256];
    while (fd_ >= 0 && ::read(fd_, bytes, sizeof bytes) > 0) {
    }
}

bool SerialTransport::send(const QByteArray& bytes)
{
    const bool written = toggle_ ? toggle_->send(fd_, [this, &bytes] { return writeAll(bytes); }) : writeAll(bytes);
    if (!written)
        return false;
    // The earliest a reply can start: the request's characters and the
    // silence after them.
    replyStart_ = Clock::now() + timing_.transmissionTime(bytes.size()) + timing_.frameSilence();
    received_ = 0;
    return true;
}

bool SerialTransport::writeAll(const QByteArray& bytes)
{
    // The port is non-blocking, so a full output buffer is waited out with poll().
    qint64 done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd writable{fd_, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && ::poll(&writable, 1, 1000) > 0)
            continue;
        if (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV))
            lose(goneReason(n));
        else
            error_ = QStringLiteral("write to %1 failed: %2").arg(device_, systemError());
        return false;
    }
    if (fd_ < 0) {
        error_ = QStringLiteral("%1 is not open").arg(device_);
        return false;
    }
    return true;
}

// The RS-485 direction control asked for, on the open port `fd`; empty, or
// the refusal.
QString SerialTransport::setDirection(int fd, const LineSettings& settings)
{
    const std::string device = settings.device.toUtf8().constData();
    const Rs485Settings& rs485 = settings.rs485;
    qx::tools::Status set;
    std::string note;
    if (rs485.control == DirectionControl::Port) {
        set = enableKernelRs485(fd, device, rs485, &note);
    } else if (rs485.control == DirectionControl::RtsToggle) {
        toggle_ = std::make_unique<RtsToggle>(rs485, systemLine());
        set = toggle_->prepare(fd, device);
    }
    if (!note.empty())
        notes_ << QString::fromUtf8(note.c_str());
    return set ? QString() : QString::fromUtf8(set.error().c_str());
}

void SerialTransport::lose(const QString& reason)
{
    lost_ = true;
    error_ = QStringLiteral("%1 went away (%2): check that the device is still plugged in").arg(device_, reason);
}

// Waits until the device has input, or has hung up or failed (the read that
// follows tells which); false when none came by `deadline` or by a stop
// request (input already there still counts after them).
bool SerialTransport::waitForInput(Clock::time_point deadline) const
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        const auto wait = stopRequested() ? std::chrono::nanoseconds(0)
                                          : std::clamp<std::chrono::nanoseconds>(left, std::chrono::nanoseconds(0),
                                                                                  kWaitSlice);
        const timespec timeout{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
        pollfd readable{fd_, POLLIN, 0};
        const int ready = ::ppoll(&readable, 1, &timeout, nullptr);
        if (ready > 0)
            return (readable.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        if ((ready < 0 && errno != EINTR) || left <= wait || stopRequested())
            return false;
    }
}

// Sleeps until `until` when that is still ahead and before `deadline`, in
// slices that a stop request ends; whether it slept.
bool SerialTransport::sleepUntil(Clock::time_point until, Clock::time_point deadline) const
{
    if (until <= Clock::now() || until >= deadline)
        return false;
    Clock::time_point now;
    while ((now = Clock::now()) < until) {
        if (stopRequested())
            return false;
        std::this_thread::sleep_until(std::min<Clock::time_point>(until, now + kWaitSlice));
    }
    return true;
}

// Straight from the device, with a wait to the microsecond: at 115200 baud
// the line's silence is a few hundred microseconds.
QByteArray SerialTransport::receive(int expected, int paceFor, Clock::time_point deadline)
{
    // Room for the bytes paced for, so that one read takes all that came.
    const int room = std::max(expected, paceFor);
    QByteArray reply(room, '\0');
    int got = 0;
    // The reply's characters come at the line's pace from replyStart_. The
    // wait sleeps on the clock until the last of the bytes paced for is most
    // likely in, and waits on the bytes themselves for what is not: the
    // kernel wakes it when they come. When that is, from the last byte's
    // due time, is learnt reply by reply (aim_), so that neither a timer
    // that wakes late nor a device that hands characters over late costs
    // line time. A reply that falls more than two characters behind that
    // pace moves replyStart_ to what its bytes show.
    const auto character = timing_.characterTime();
    const int before = received_; // of the same reply, by earlier calls
    const auto due = [&](int bytes) { return replyStart_ + character * bytes; };
    // On a line that keeps that pace, even the first bytes are slept for
    // until they can nearly be in, rather than woken up for as they arrive.
    bool slept = (before > 0 || pacedLine_) && sleepUntil(due(before + room) + aim_, deadline);
    while (fd_ >= 0 && !lost_ && got < expected && (slept || waitForInput(deadline))) {
        const ssize_t n = ::read(fd_, reply.data() + got, static_cast<size_t>(room - got));
        // 0 bytes or a failed read: the device went away, and every later
        // wait would end at once on its hang-up; EAGAIN: nothing there yet.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            lose(goneReason(n));
            break;
        }
        if (slept) {
            // Bytes still to come at the wake-up: the wait goes on on them;
            // all of them there: the timer woke after the last one.
            const bool early = n < 0 || got + n < room;
            aim_ = early ? aim_ + kAimStep * kAimStepsLater : aim_ - kAimStep;
            aim_ = std::clamp<Clock::duration>(aim_, -character, kLatestAim);
            slept = false;
        }
        if (n < 0)
            continue;
        got += static_cast<int>(n);
        const Clock::time_point now = Clock::now();
        if (now > due(before + got + 2) + aim_)
            replyStart_ = now - character * (before + got) - aim_;
        // Bytes still to come show the pace; a reply in before its pace
        // allows shows a line faster than it (a pseudo-terminal).
        if (got < expected)
            pacedLine_ = true;
        else if (now < due(before + got))
            pacedLine_ = false;
        if (got < expected)
            slept = sleepUntil(due(before + room) + aim_, deadline);
    }
    reply.truncate(got);
    // Whatever else has come in belongs to this reply too (a longer frame
    // than the request's answer): taken without waiting.
    char more[256];
    ssize_t n;
    while (!lost_ && got >= expected && (n = ::read(fd_, more, sizeof more)) > 0)
        reply.append(more, static_cast<int>(n));
    received_ += reply.size();
    return reply;
}

} // namespace qx::host
