// The simulator as a serial device server: RTU frames over TCP, one host
// connection at a time, read and written as the serial line's bytes are.
#include "tools/qx-sim/SerialLine.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx::sim {

namespace {

// The loopback unless an address is given: a test's or a bench's server
// is no one else's to reach.
constexpr char kDefaultHost[] = "127.0.0.1";

tools::Failure socketFailure(const std::string& what)
{
    return tools::failure(what + ": " + std::strerror(errno));
}

} // namespace

tools::Status SerialLine::openTcp(const std::string& address, const tools::LineSettings& format)
{
    close();
    // The last colon splits the address, so [::1]:5020 gives host [::1] and port 5020, while 5020
    // alone gets the default host.
    const std::size_t colon = address.rfind(':');
    std::string host = colon == std::string::npos ? kDefaultHost : address.substr(0, colon);
    const std::string port = colon == std::string::npos ? address : address.substr(colon + 1);
    // getaddrinfo takes an IPv6 address without its brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (port.empty() || getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return tools::failure("--tcp '" + address + "': give HOST:PORT or PORT, e.g. 127.0.0.1:5020");
    const int s = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    const int on = 1;
    // Set before bind, so that a restarted server can take its port again while old connections
    // are still in TIME_WAIT.
    if (s >= 0)
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (s < 0 || ::bind(s, found->ai_addr, found->ai_addrlen) != 0 || ::listen(s, 1) != 0) {
        // Built first, since freeaddrinfo and close may change errno.
        const tools::Failure failed = socketFailure("cannot listen on " + address);
        freeaddrinfo(found);
        if (s >= 0)
            ::close(s);
        return failed;
    }
    freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // The address is read back from the socket because port 0 lets the system choose one; path_
    // then shows the real port.
    getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
    char name[NI_MAXHOST];
    char service[NI_MAXSERV];
    getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, name, sizeof name, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    const bool v6 = bound.ss_family == AF_INET6;
    // fd_ stays -1 until a host connects, which is what sends waitReadable to acceptHost.
    listenFd_ = s;
    path_ = std::string("tcp://") + (v6 ? "[" : "") + name + (v6 ? "]" : "") + ":" + service;
    format_ = format;
    gapUs_ = static_cast<long>(std::chrono::ceil<std::chrono::microseconds>(format.frameSilence()).count());
    return {};
}

// A new connection is reported as Silent, as nothing has been read from it yet. readFrame hands
// that on with an empty frame, and its next call polls the connection. Further hosts are not
// accepted while fd_ is open.
SerialLine::Wait SerialLine::acceptHost(int wakeFd, long timeoutUs)
{
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const timespec timeout{timeoutUs / 1000000, (timeoutUs % 1000000) * 1000};
    for (;;) {
        const int n = ppoll(fds, 2, timeoutUs < 0 ? nullptr : &timeout, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failure_ = std::string("waiting for a host on ") + path_ + " failed: " + std::strerror(errno);
            return Wait::Failed;
        }
        if (fds[1].revents != 0)
            return Wait::Woken;
        if (n == 0)
            return Wait::Silent;
        const int host = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // The host may have gone between poll and accept; the listening socket does not block, so
        // the loop simply waits again.
        if (host < 0)
            continue;
        // A reply leaves at once, not held to fill a segment.
        const int on = 1;
        setsockopt(host, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        fd_ = host;
        pending_.clear();
        return Wait::Silent;
    }
}

// Closes only the connection: listenFd_ and path_ stay, and fd_ at -1 makes the next wait accept a
// host. Clearing pending_ keeps one host's leftover bytes out of the next one's first frame.
void SerialLine::dropHost()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

} // namespace qx::sim
