/*
 * Turns the byte stream of a pseudo-terminal, a device or a host connection into request frames,
 * and writes replies back at once or at line pace. Each open call first closes what was open and
 * sets the members only once its steps have succeeded. readFrame then alternates waitReadable and
 * readAvailable, and keeps bytes beyond a complete request in pending_ for its next call.
 * frameEnd_ carries the line's simulated time from one frame to the next. While listenFd_ is set,
 * a host that goes is dropped and a later wait accepts another, where a device's loss is a
 * failure.
 */
#include "tools/qx-sim/SerialLine.h"

#include "tools/common/RawLine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx::sim {

namespace {

// Reads errno, so call it before any cleanup that may change it.
std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

tools::Failure systemFailure(const std::string& what)
{
    return tools::failure(systemError(what));
}

// Rounding up keeps a wait from being shorter than the silence it stands for: 1200 ns becomes 2
// us, not 1.
long roundUpToUs(std::chrono::nanoseconds time)
{
    return static_cast<long>(std::chrono::ceil<std::chrono::microseconds>(time).count());
}

void setCloseOnExec(int fd)
{
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

bool makeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

SerialLine::~SerialLine()
{
    close();
}

void SerialLine::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (ptySlaveFd_ >= 0)
        ::close(ptySlaveFd_);
    if (listenFd_ >= 0)
        ::close(listenFd_);
    // With the descriptors back at -1 a second close does nothing, so the open methods and the
    // destructor can call it in any state.
    fd_ = ptySlaveFd_ = listenFd_ = -1;
    path_.clear();
    pending_.clear();
}

tools::Status SerialLine::openPty(const tools::LineSettings& format)
{
    close();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return systemFailure("cannot create a pseudo-terminal");
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        // The message is built before the master is closed, as close may overwrite errno.
        const tools::Failure failed = systemFailure("cannot unlock the pseudo-terminal");
        ::close(master);
        return failed;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        const tools::Failure failed = systemFailure(std::string("cannot open ") + name);
        ::close(master);
        return failed;
    }
    // Raw on the slave side, where the line discipline sits; the master side
    // is raw from birth. A host that opens the slave may set its own termios;
    // raw is what it needs too.
    tools::Status raw = tools::setRawLine(slave, name, format, tools::Framing::TimesOnly);
    // readAvailable reads the master until EAGAIN; on a blocking descriptor its last read would
    // hang.
    if (raw && !makeNonBlocking(master))
        raw = systemFailure(std::string("cannot make ") + name + " non-blocking");
    if (!raw) {
        ::close(master);
        ::close(slave);
        return raw;
    }
    setCloseOnExec(master);
    setCloseOnExec(slave);
    fd_ = master;
    ptySlaveFd_ = slave;
    path_ = name;
    format_ = format;
    gapUs_ = roundUpToUs(format.frameSilence());
    return {};
}

tools::Status SerialLine::openDevice(const std::string& path, const tools::LineSettings& format)
{
    close();
    // O_NONBLOCK keeps the open from waiting for a modem's carrier and lets readAvailable stop
    // when the input is empty.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return systemFailure("cannot open " + path);
    const tools::Status raw = tools::setRawLine(fd, path, format, tools::Framing::OnDevice);
    if (!raw) {
        ::close(fd);
        return raw;
    }
    setCloseOnExec(fd);
    fd_ = fd;
    path_ = path;
    format_ = format;
    gapUs_ = roundUpToUs(format.frameSilence());
    return {};
}

// A negative timeout waits without limit. Silent means that the time ran out or that the host
// connection changed, so a caller cannot take it as proof of elapsed time.
SerialLine::Wait SerialLine::waitReadable(int wakeFd, long timeoutUs)
{
    if (fd_ < 0 && listenFd_ >= 0)
        return acceptHost(wakeFd, timeoutUs);
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    timespec timeout{timeoutUs / 1000000, (timeoutUs % 1000000) * 1000};
    for (;;) {
        const int n = ppoll(fds, 2, timeoutUs < 0 ? nullptr : &timeout, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failure_ = systemError("waiting for the line failed");
            return Wait::Failed;
        }
        // Tested before the line, so that steady traffic cannot hold off a wake-up.
        if (fds[1].revents != 0)
            return Wait::Woken;
        if (n == 0)
            return Wait::Silent;
        // Tested before the hang-up, so that bytes which arrived ahead of it are still read.
        if (fds[0].revents & POLLIN)
            return Wait::Ready;
        if (listenFd_ >= 0) {
            dropHost();
            return Wait::Silent;
        }
        failure_ = path_ + " hung up";
        return Wait::Failed;
    }
}

bool SerialLine::readAvailable(std::vector<std::uint8_t>* into)
{
    std::uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            lastRead_ = Clock::now();
            // Past the longest frame the bytes only tell that it is too long.
            const std::size_t room = kMaxFrame + 1 - std::min(into->size(), kMaxFrame + 1);
            // Reading goes on until the input is empty, but the vector stops at kMaxFrame + 1
            // bytes: one holding kMaxFrame - 2 takes 3 more and the rest is lost.
            into->insert(into->end(), buffer, buffer + std::min(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes already read stay in the caller's vector, which may also be empty. readFrame can
        // therefore return Ready with an empty frame, and its caller must check for that.
        if (listenFd_ >= 0) {
            dropHost();
            return true;
        }
        failure_ = n == 0 ? path_ + " was closed" : systemError("reading " + path_ + " failed");
        return false;
    }
}

// Frames that arrive together are laid end to end: two of 10 ms each, both read at time 0, end at
// 10 ms and 20 ms.
void SerialLine::endFrame(std::size_t length, Clock::time_point firstByte)
{
    frameEnd_ = std::max(firstByte, frameEnd_) + format_.frameTime(length);
}

SerialLine::Wait SerialLine::readFrame(std::vector<std::uint8_t>* frame, int wakeFd)
{
    frame->clear();
    // The frame was just cleared, so the swap also empties pending_.
    frame->swap(pending_);
    Clock::time_point firstByte = pendingSince_;
    if (frame->empty()) {
        const Wait wait = waitReadable(wakeFd, -1);
        if (wait != Wait::Ready)
            return wait;
        if (!readAvailable(frame))
            return Wait::Failed;
        firstByte = lastRead_;
    }
    for (;;) {
        // Worked out anew after each read, as more bytes may make the length known; 0 stands for
        // unknown and leaves the end to the silence below.
        const std::size_t want = tools::FrameView(*frame).requestLength().value_or(0);
        if (want != 0 && frame->size() >= want) {
            // With 11 bytes read and a request of 8, the last 3 go to pending_. They must be
            // copied before the resize cuts them off.
            pending_.assign(frame->begin() + static_cast<std::ptrdiff_t>(want), frame->end());
            pendingSince_ = lastRead_;
            frame->resize(want);
            endFrame(want, firstByte);
            return Wait::Ready;
        }
        if (frame->size() > kMaxFrame) {
            endFrame(frame->size(), firstByte);
            return Wait::Ready;
        }
        const Wait wait = waitReadable(wakeFd, gapUs_);
        if (wait == Wait::Silent) {
            endFrame(frame->size(), firstByte);
            return Wait::Ready;
        }
        // On a wake-up or failure the bytes gathered so far are not put back in pending_, so the
        // next call starts a new frame.
        if (wait != Wait::Ready)
            return wait;
        if (!readAvailable(frame))
            return Wait::Failed;
    }
}

// Each arrival starts the gap again, so on a line that never pauses only wakeFd or a failure ends
// this.
SerialLine::Wait SerialLine::resync(int wakeFd)
{
    pending_.clear();
    std::vector<std::uint8_t> dropped;
    for (;;) {
        const Wait wait = waitReadable(wakeFd, gapUs_);
        if (wait == Wait::Silent)
            return Wait::Ready;
        if (wait != Wait::Ready)
            return wait;
        dropped.clear();
        if (!readAvailable(&dropped))
            return Wait::Failed;
    }
}

// A false result may follow a partial write. Only a system error sets failure_; a time-out or a
// wake-up leaves it as it was.
bool SerialLine::write(const std::vector<std::uint8_t>& bytes, int wakeFd)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // To a host that closed its connection: an error, not SIGPIPE.
        const ssize_t n = listenFd_ >= 0 ? ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                                         : ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            failure_ = systemError("writing " + path_ + " failed");
            return false;
        }
        // Full: a host that stopped reading. Wait a while, then give the reply up.
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(fds, 2, 1000);
        if (ready <= 0 || fds[1].revents != 0 || !(fds[0].revents & POLLOUT))
            return false;
    }
    return true;
}

// The time left is taken from the clock on each turn, so a signal does not lengthen the wait. A
// deadline already past returns true without a look at wakeFd.
bool SerialLine::pauseUntil(Clock::time_point deadline, int wakeFd) const
{
    pollfd wake{wakeFd, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return true;
        const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        const int n = ppoll(&wake, 1, &timeout, nullptr);
        if (n > 0)
            return false;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Each deadline counts from the common start, not from the previous write, so one late byte does
// not delay those after it. At 1 ms a character, the third byte is due 3 ms after the start.
bool SerialLine::writePaced(const std::vector<std::uint8_t>& bytes, Clock::time_point start, int wakeFd)
{
    const Clock::time_point from = std::max(start, Clock::now());
    std::vector<std::uint8_t> one(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!pauseUntil(from + format_.frameTime(i + 1), wakeFd))
            return false;
        one[0] = bytes[i];
        if (!write(one, wakeFd))
            return false;
    }
    return true;
}

} // namespace qx::sim
