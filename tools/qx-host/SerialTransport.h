// The serial line through QSerialPort: a real device or a pseudo-terminal,
// 8 data bits. Blocking use from one thread; no event loop needed.
#ifndef QX_HOST_SERIAL_TRANSPORT_H
#define QX_HOST_SERIAL_TRANSPORT_H

#include "Transport.h"

#include <QSerialPort>

namespace qx::host {

class SerialTransport : public Transport {
public:
    // Opens the device with the settings; false with a one-line reason.
    bool open(const LineSettings& settings, QString* error);

    void dropInput() override;
    bool send(const QByteArray& bytes) override;
    QByteArray receive(int expected, Clock::time_point deadline) override;
    void setStopFlag(const std::atomic<bool>* stop) override { stop_ = stop; }
    QString errorText() const override { return error_; }

private:
    bool stopRequested() const { return stop_ && stop_->load(); }
    QByteArray receiveFromDevice(int fd, int expected, Clock::time_point deadline);
    bool waitForInput(int fd, Clock::time_point deadline) const;
    bool sleepUntil(Clock::time_point until, Clock::time_point deadline) const;

    QSerialPort port_;
    const std::atomic<bool>* stop_ = nullptr;
    QString error_;
    LineTiming timing_{LineSettings()};
    Clock::time_point replyStart_; // when the reply to the last request starts, at the earliest
    int received_ = 0;             // bytes of that reply taken so far
    bool pacedLine_ = false;       // replies have come at the line's pace
};

} // namespace qx::host

#endif
