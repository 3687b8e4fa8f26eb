/*
 * Carries requests and replies as raw bytes over a TCP connection to a device server, with Winsock
 * or POSIX sockets behind the same few helpers. A device text is parsed once into an address,
 * which is kept so that the connection can be made again without parsing. The socket is
 * non-blocking, so connecting, writing and reading wait in a poll with a limit. A connection that
 * breaks is closed in one place, drop(), which either marks the transport lost or leaves it
 * unconnected for the next send() to connect anew.
 */
#include "line/TcpTransport.h"

#include <algorithm>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qx::host {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
using AddressLength = int;
const std::uintptr_t kNoSocket = INVALID_SOCKET;
const int kTimedOut = WSAETIMEDOUT;
int lastError() { return WSAGetLastError(); }
// Winsock reports a non-blocking connect still under way as WSAEWOULDBLOCK, where POSIX has
// EINPROGRESS; this one test serves connect, send and recv.
bool wouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
int pollSockets(pollfd* fds, int count, int waitMs) { return WSAPoll(fds, static_cast<ULONG>(count), waitMs); }
void closeSocket(std::uintptr_t s) { closesocket(static_cast<Socket>(s)); }
bool setNonBlocking(std::uintptr_t s)
{
    u_long on = 1;
    return ioctlsocket(static_cast<Socket>(s), static_cast<long>(FIONBIO), &on) == 0;
}
QString errorName(int error)
{
    // The system allocates the text, hence LocalFree() below. It stays null when the code has no
    // message, and the number is shown instead.
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString name = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return name;
}
// Winsock is started once for the program, before the first socket.
void startSockets()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
#else
using Socket = int;
using AddressLength = socklen_t;
// A failed ::socket() returns -1, which connectToServer() casts the same way, so the two compare
// equal.
const std::uintptr_t kNoSocket = static_cast<std::uintptr_t>(-1);
const int kTimedOut = ETIMEDOUT;
int lastError() { return errno; }
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS; }
int pollSockets(pollfd* fds, int count, int waitMs) { return ::poll(fds, static_cast<nfds_t>(count), waitMs); }
void closeSocket(std::uintptr_t s) { ::close(static_cast<Socket>(s)); }
bool setNonBlocking(std::uintptr_t s)
{
    // The flags are read first so that adding O_NONBLOCK keeps those already set.
    const int flags = fcntl(static_cast<Socket>(s), F_GETFL);
    return flags >= 0 && fcntl(static_cast<Socket>(s), F_SETFL, flags | O_NONBLOCK) == 0;
}
QString errorName(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
void startSockets() {}
#endif

// Returns how many bytes the system took, which can be fewer than `count`, or a negative number
// with the cause in lastError().
int sendSome(std::uintptr_t s, const char* bytes, int count)
{
#ifdef _WIN32
    return ::send(static_cast<Socket>(s), bytes, count, 0);
#else
    // A server that went away must not end the program with SIGPIPE.
    return static_cast<int>(::send(static_cast<Socket>(s), bytes, static_cast<std::size_t>(count), MSG_NOSIGNAL));
#endif
}

constexpr char kScheme[] = "tcp://";
// How long a connection may take to be made: a device server on the plant
// network answers within milliseconds, one that is off never.
constexpr int kConnectWaitMs = 3000;
// A wait for bytes is cut into slices this long, so that a stop request ends it soon.
constexpr int kWaitSliceMs = 20;

} // namespace

bool isTcpAddress(const QString& device)
{
    return device.startsWith(QLatin1String(kScheme), Qt::CaseInsensitive);
}

qx::tools::Result<TcpAddress> parseTcpAddress(const QString& device)
{
    const std::string given = device.toUtf8().constData();
    // sizeof counts the terminating zero, hence the - 1. The min() keeps substr() from throwing on
    // a text shorter than the scheme.
    const std::string rest = given.substr(std::min(given.size(), sizeof kScheme - 1));
    const std::size_t colon = rest.rfind(':');
    TcpAddress address;
    if (colon != std::string::npos) {
        address.host = rest.substr(0, colon);
        address.port = rest.substr(colon + 1);
    }
    if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']')
        address.host = address.host.substr(1, address.host.size() - 2);
    // Five digits at most keep std::stoi within an int, and the test below reaches it only when
    // all are digits: 99999 is converted, then refused as above 65535.
    const bool digits = !address.port.empty() && address.port.size() <= 5
                        && std::all_of(address.port.begin(), address.port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (address.host.empty() || !digits || std::stoi(address.port) < 1 || std::stoi(address.port) > 65535)
        return qx::tools::failure("--port '" + given + "': give the device server as tcp://HOST:PORT, e.g. "
                                  "tcp://192.168.1.20:4001");
    return address;
}

TcpTransport::TcpTransport() : socket_(kNoSocket) {}

TcpTransport::~TcpTransport()
{
    close();
}

void TcpTransport::close()
{
    if (socket_ != kNoSocket)
        closeSocket(socket_);
    socket_ = kNoSocket;
}

bool TcpTransport::connected() const
{
    return socket_ != kNoSocket;
}

// A first connection that fails is returned as a failure whatever `reconnect` says; that choice
// matters to drop() and send() afterwards.
qx::tools::Status TcpTransport::open(const QString& device, bool reconnect)
{
    close();
    lost_ = false;
    device_ = device;
    reconnect_ = reconnect;
    const qx::tools::Result<TcpAddress> address = parseTcpAddress(device);
    if (!address)
        return qx::tools::failure(address.error());
    address_ = address.value();
    startSockets();
    return connectToServer();
}

// Tries the addresses the name resolves to, IPv4 or IPv6, until one connects; `reason` keeps the
// latest failure for the message. Each address may take the full connect wait, so two silent ones
// take about 6 s.
qx::tools::Status TcpTransport::connectToServer()
{
    const std::string where = address_.host + ":" + address_.port;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address_.host.c_str(), address_.port.c_str(), &hints, &found) != 0 || !found)
        return qx::tools::failure("cannot find the device server " + address_.host + ": check the name or give its "
                                  "IP address");
    std::string reason = "no address to connect to";
    for (addrinfo* at = found; at && !connected(); at = at->ai_next) {
        const std::uintptr_t s = static_cast<std::uintptr_t>(::socket(at->ai_family, at->ai_socktype, at->ai_protocol));
        if (s == kNoSocket || !setNonBlocking(s)) {
            // Taken before closeSocket(), which could replace the last error.
            reason = errorName(lastError()).toUtf8().constData();
            if (s != kNoSocket)
                closeSocket(s);
            continue;
        }
        // A request is a few bytes: sent at once, not held to fill a segment.
        const int on = 1;
        setsockopt(static_cast<Socket>(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        const int made = ::connect(static_cast<Socket>(s), at->ai_addr, static_cast<AddressLength>(at->ai_addrlen));
        int error = made == 0 ? 0 : lastError();
        if (error != 0 && wouldBlock(error)) {
            pollfd writable{static_cast<Socket>(s), POLLOUT, 0};
            // Stands unless the poll reports the socket ready in time. Ready does not yet mean
            // connected: SO_ERROR then gives 0 for a connection made, or why it failed, such as a
            // refusal.
            error = kTimedOut;
            if (pollSockets(&writable, 1, kConnectWaitMs) > 0) {
                AddressLength length = sizeof error;
                getsockopt(static_cast<Socket>(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
            }
        }
        if (error == 0) {
            // This makes connected() true, which also ends the loop over the addresses.
            socket_ = s;
        } else {
            reason = errorName(error).toUtf8().constData();
            closeSocket(s);
        }
    }
    freeaddrinfo(found);
    if (!connected())
        return qx::tools::failure("cannot connect to the device server " + where + ": " + reason
                                  + ": check its address and port, and that it serves RTU over TCP (raw socket)");
    return {};
}

// Callers build `reason` from the last error before the call, so close() cannot change it.
void TcpTransport::drop(const QString& reason)
{
    close();
    error_ = QStringLiteral("the connection to %1 was dropped (%2)").arg(device_, reason);
    if (reconnect_)
        error_ += QStringLiteral(": reconnecting at the next request");
    else
        lost_ = true;
}

void TcpTransport::dropInput()
{
    char bytes[256];
    while (connected()) {
        const int n = static_cast<int>(::recv(static_cast<Socket>(socket_), bytes, sizeof bytes, 0));
        if (n > 0)
            continue;
        // Reading here also notices a server that closed the connection between requests, so that
        // with reconnect_ the next send() connects first.
        if (n == 0)
            drop(QStringLiteral("closed by the server"));
        else if (!wouldBlock(lastError()))
            drop(errorName(lastError()));
        break;
    }
}

// With reconnect_ set, a failure to connect or write still returns true: error_ tells the cause,
// and receive() waits as for a request left unanswered. False is returned only without reconnect_.
bool TcpTransport::send(const QByteArray& bytes)
{
    if (!connected() && reconnect_) {
        const qx::tools::Status made = connectToServer();
        if (!made) {
            error_ = QString::fromUtf8(made.error().c_str());
            return true;
        }
    }
    int done = 0;
    while (connected() && done < bytes.size()) {
        // The system may take part of the request: if 5 of 8 bytes go, the next round sends the 3
        // from offset 5.
        const int n = sendSome(socket_, bytes.constData() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        pollfd writable{static_cast<Socket>(socket_), POLLOUT, 0};
        if (n < 0 && wouldBlock(lastError()) && pollSockets(&writable, 1, kConnectWaitMs) > 0)
            continue;
        drop(errorName(lastError()));
        return reconnect_;
    }
    return connected() || reconnect_;
}

// Also true when the connection was closed or failed; the recv() that follows tells which.
bool TcpTransport::waitReadable(int waitMs) const
{
    pollfd readable{static_cast<Socket>(socket_), POLLIN, 0};
    return pollSockets(&readable, 1, waitMs) > 0;
}

// Returns what came by the deadline or a stop request: possibly nothing, a part, or more than
// `expected` when further bytes were already there.
QByteArray TcpTransport::receive(int expected, int paceFor, Clock::time_point deadline)
{
    (void)paceFor; // a network's packets keep no line's pace
    QByteArray reply;
    char bytes[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!connected()) {
            // Nothing can come: the wait runs out as for a silent station.
            if (left > 0 && !stopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, kWaitSliceMs)));
            if (left <= 0 || stopRequested())
                break;
            continue;
        }
        const bool full = reply.size() >= expected;
        if (!full && (left <= 0 || stopRequested()))
            break;
        // Once the expected bytes are in, whatever else is there is taken without waiting.
        if (!waitReadable(full ? 0 : static_cast<int>(std::clamp<long long>(left, 0, kWaitSliceMs)))) {
            if (full)
                break;
            // An empty slice only leads to another look at the clock and the stop request: 50 ms
            // left are waited as about 20, 20 and 10.
            continue;
        }
        const int n = static_cast<int>(::recv(static_cast<Socket>(socket_), bytes, sizeof bytes, 0));
        if (n > 0) {
            reply.append(bytes, n);
            continue;
        }
        // A socket reported readable can still have nothing to read; that is no lost connection.
        if (n < 0 && wouldBlock(lastError()))
            continue;
        drop(n == 0 ? QStringLiteral("closed by the server") : errorName(lastError()));
        // With reconnect_ the bytes received so far are kept, and the loop goes on in its
        // unconnected branch until the deadline.
        if (!reconnect_)
            break;
    }
    return reply;
}

} // namespace qx::host
