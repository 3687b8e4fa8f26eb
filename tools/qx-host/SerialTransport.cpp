#include "SerialTransport.h"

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

} // namespace

bool SerialTransport::open(const LineSettings& settings, QString* error)
{
    port_.setPortName(settings.device);
    const bool ok = port_.open(QIODevice::ReadWrite)
        && port_.setBaudRate(settings.baud)
        && port_.setDataBits(QSerialPort::Data8)
        && port_.setParity(parityOf(settings.parity))
        && port_.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)
        && port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok && error)
        *error = QStringLiteral("cannot open %1 at %2 baud: %3")
                     .arg(settings.device).arg(settings.baud).arg(port_.errorString());
    return ok;
}

void SerialTransport::dropInput()
{
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

bool SerialTransport::send(const QByteArray& bytes)
{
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

QByteArray SerialTransport::receive(int expected, Clock::time_point deadline)
{
    while (port_.bytesAvailable() < expected) {
        const int wait = millisecondsUntil(deadline);
        if (wait == 0 || !port_.waitForReadyRead(wait))
            break;
    }
    return port_.readAll();
}

} // namespace qx::host
