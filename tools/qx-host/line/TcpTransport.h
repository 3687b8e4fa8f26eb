// RTU over TCP: the same frames as on the serial line, carried by a serial
// device server that puts them on its RS-485 port and sends back what
// comes. Sockets on Linux, Winsock on Windows; blocking use from one thread.
#ifndef QX_HOST_TCP_TRANSPORT_H
#define QX_HOST_TCP_TRANSPORT_H

#include "line/Transport.h"
#include "tools/common/Result.h"

#include <cstdint>
#include <string>

namespace qx::host {

// The host and port of "tcp://HOST:PORT" (HOST may be [IPv6]).
struct TcpAddress {
    std::string host;
    std::string port;
};

// True when `device` names a device server rather than a serial port.
bool isTcpAddress(const QString& device);
// The address of "tcp://HOST:PORT", or a one-line reason.
qx::tools::Result<TcpAddress> parseTcpAddress(const QString& device);

class TcpTransport : public Transport {
public:
    TcpTransport();
    ~TcpTransport() override;
    TcpTransport(const TcpTransport&) = delete;
    TcpTransport& operator=(const TcpTransport&) = delete;

    // Connects to `device` (tcp://HOST:PORT). With `reconnect`, a dropped
    // connection is made again at the next request instead of ending the line.
    qx::tools::Status open(const QString& device, bool reconnect);
    void close();

    void dropInput() override;
    // With reconnect, a request while the server cannot be reached goes
    // nowhere and counts as sent: its reply wait runs out as a silent
    // station's would, and the run goes on.
    bool send(const QByteArray& bytes) override;
    QByteArray receive(int expected, int paceFor, Clock::time_point deadline) override;
    void setStopFlag(const std::atomic<bool>* stop) override { stop_ = stop; }
    QString errorText() const override { return error_; }
    bool lineLost() const override { return lost_; }

private:
    qx::tools::Status connectToServer();
    // The connection closed or failed: the line is lost, or with
    // reconnect the socket is closed until the next request.
    void drop(const QString& reason);
    bool connected() const;
    bool stopRequested() const { return stop_ && stop_->load(); }
    // Waits up to `waitMs` for bytes; true when there are some (or the peer closed).
    bool waitReadable(int waitMs) const;

    TcpAddress address_;
    QString device_;
    bool reconnect_ = false;
    std::uintptr_t socket_;
    const std::atomic<bool>* stop_ = nullptr;
    QString error_;
    bool lost_ = false;
};

} // namespace qx::host

#endif
