// The serial line through the system's own serial interface: a real device
// or a pseudo-terminal, 8 data bits, no flow control. termios on Linux
// (SerialTransportPosix.cpp), the communications API on Windows
// (SerialTransportWin32.cpp). Blocking use from one thread; no event loop.
#ifndef QX_HOST_SERIAL_TRANSPORT_H
#define QX_HOST_SERIAL_TRANSPORT_H

#include "line/DirectionControl.h"
#include "line/Transport.h"

#include <QStringList>

#include <memory>
#include "tools/common/Result.h"

namespace qx::host {

class SerialTransport : public Transport {
public:
    SerialTransport() = default;
    ~SerialTransport() override;
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    // Opens the device (a path on Linux, COMn on Windows) with the settings;
    // or a one-line reason, the port left closed.
    qx::tools::Status open(const LineSettings& settings);
    void close();

    void dropInput() override;
    bool send(const QByteArray& bytes) override;
    QByteArray receive(int expected, int paceFor, Clock::time_point deadline) override;
    void setStopFlag(const std::atomic<bool>* stop) override { stop_ = stop; }
#ifndef _WIN32
    void echoTaken(int bytes) override { received_ = bytes < received_ ? received_ - bytes : 0; }
#endif
    QString errorText() const override { return error_; }
    QStringList openingNotes() const override { return notes_; }
    bool lineLost() const override { return lost_; }

private:
    bool stopRequested() const { return stop_ && stop_->load(); }

    // Puts all the bytes on the line, the direction control aside.
    bool writeAll(const QByteArray& bytes);

#ifdef _WIN32
    // Sets the read time-out of the next ReadFile: `waitMs` for the whole
    // read, or 0 to take only what has arrived.
    bool setReadWait(unsigned long waitMs);

    void* handle_ = nullptr;           // the port's HANDLE, null when closed
    unsigned long readWaitMs_ = ~0UL;  // the read time-out set on the port
#else
    QString setDirection(int fd, const LineSettings& settings);
    bool waitForInput(Clock::time_point deadline) const;
    // Marks the line gone, with the reason of the read that showed it.
    void lose(const QString& reason);
    bool sleepUntil(Clock::time_point until, Clock::time_point deadline) const;

    int fd_ = -1;
    LineTiming timing_{LineSettings()};
    Clock::time_point replyStart_; // when the reply to the last request starts, at the earliest
    int received_ = 0;             // bytes of that reply taken so far
    bool pacedLine_ = false;       // replies have come at the line's pace
#endif
    QString device_;
    std::unique_ptr<RtsToggle> toggle_; // --rts-toggle: RTS switched around each request
    QStringList notes_;                 // what the opening set up, for the opening lines
    const std::atomic<bool>* stop_ = nullptr;
    QString error_;
    bool lost_ = false;
};

} // namespace qx::host

#endif
