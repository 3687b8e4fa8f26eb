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
