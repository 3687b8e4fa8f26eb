#include "line/SerialTransport.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>

namespace qx::host {

namespace {

HANDLE portOf(void* handle) { return static_cast<HANDLE>(handle); }

QString systemError()
{
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = length > 0 ? QString::fromWCharArray(text, static_cast<int>(length)).trimmed()
                                 : QStringLiteral("system error %1").arg(code);
    LocalFree(text);
    return message;
}

// COM1..COM9 open by name, COM10 and above only through the device
// namespace: every name goes through it unless it is a path already.
std::wstring devicePath(const QString& device)
{
    const QString path = device.startsWith(QLatin1String("\\\\")) ? device : QStringLiteral("\\\\.\\") + device;
    return path.toStdWString();
}

BYTE parityOf(char parity)
{
    switch (parity) {
    case 'E': return EVENPARITY;
    case 'O': return ODDPARITY;
    default:  return NOPARITY;
    }
}

// Raw 8-bit line: no flow control, no characters replaced or dropped, no
// stop on a line error. DTR and RTS on, as adapters that draw power from
// them expect.
void setLine(DCB* dcb, const LineSettings& settings)
{
    dcb->BaudRate = static_cast<DWORD>(settings.baud);
    dcb->ByteSize = 8;
    dcb->Parity = parityOf(settings.parity);
    dcb->StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb->fBinary = TRUE;
    dcb->fParity = settings.parity != 'N';
    dcb->fOutxCtsFlow = FALSE;
    dcb->fOutxDsrFlow = FALSE;
    dcb->fDtrControl = DTR_CONTROL_ENABLE;
    // --rs485: the driver raises RTS while it transmits, and drops it after.
    dcb->fRtsControl = settings.rs485.control == DirectionControl::Port ? RTS_CONTROL_TOGGLE : RTS_CONTROL_ENABLE;
    dcb->fDsrSensitivity = FALSE;
    dcb->fOutX = FALSE;
    dcb->fInX = FALSE;
    dcb->fErrorChar = FALSE;
    dcb->fNull = FALSE;
    dcb->fAbortOnError = FALSE;
}

// Milliseconds left until `deadline`, rounded up so that a wait never ends
// before it; 0 once it has passed. The communications API counts its
// time-outs in milliseconds.
DWORD millisecondsUntil(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// A wait for input is cut into slices this long, so that a stop request
// ends it soon whatever the reply time-out.
constexpr DWORD kWaitSliceMs = 20;

// Sets up the open port; an empty text, or what it refused.
QString configure(HANDLE port, const LineSettings& settings)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetFileType(port) != FILE_TYPE_CHAR || !GetCommState(port, &dcb))
        return QStringLiteral("%1 is not a serial device").arg(settings.device);
    setLine(&dcb, settings);
    if (!SetCommState(port, &dcb) && settings.rs485.control == DirectionControl::Port)
        return QString::fromUtf8(directionRefusal(settings.device.toUtf8().constData(), DirectionControl::Port,
                                                  "RTS_CONTROL_TOGGLE: " + systemError().toStdString())
                                     .c_str());
    if (!SetCommState(port, &dcb))
        return QStringLiteral("%1 refuses %2 baud 8%3%4: %5")
            .arg(settings.device).arg(settings.baud).arg(QLatin1Char(settings.parity)).arg(settings.stopBits)
            .arg(systemError());
    SetupComm(port, 4096, 4096);
    PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    return QString();
}

} // namespace

SerialTransport::~SerialTransport()
{
    close();
}

void SerialTransport::close()
{
    if (handle_)
        CloseHandle(portOf(handle_));
    handle_ = nullptr;
    readWaitMs_ = ~0UL;
}

qx::tools::Status SerialTransport::open(const LineSettings& settings)
{
    close();
    device_ = settings.device;
    const HANDLE port = CreateFileW(devicePath(settings.device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return qx::tools::failure(
            QStringLiteral("cannot open %1: %2").arg(settings.device, systemError()).toUtf8().constData());
    const QString failed = configure(port, settings);
    if (!failed.isEmpty()) {
        CloseHandle(port);
        return qx::tools::failure(failed.toUtf8().constData());
    }
    notes_.clear();
    toggle_.reset();
    const Rs485Settings& rs485 = settings.rs485;
    if (rs485.control == DirectionControl::RtsToggle) {
        toggle_ = std::make_unique<RtsToggle>(rs485, systemLine());
        const qx::tools::Status prepared =
            toggle_->prepare(reinterpret_cast<PortHandle>(port), settings.device.toUtf8().constData());
        if (!prepared) {
            CloseHandle(port);
            return prepared;
        }
    }
    if (rs485.control == DirectionControl::Port && (rs485.delayBeforeUs > 0 || rs485.delayAfterUs > 0))
        notes_ << QStringLiteral("note: Windows' RS-485 toggle keeps no RTS delays; use --rts-toggle for them");
    handle_ = port;
    return {};
}

bool SerialTransport::setReadWait(unsigned long waitMs)
{
    if (waitMs == readWaitMs_)
        return true;
    COMMTIMEOUTS timeouts{};
    if (waitMs == 0) {
        // Whatever the port holds, at once.
        timeouts.ReadIntervalTimeout = MAXDWORD;
    } else {
        // Until all the bytes asked for came or `waitMs` passed.
        timeouts.ReadTotalTimeoutConstant = waitMs;
    }
    // A request's bytes leave within a second and a few ms per byte even at
    // the lowest speeds qx-host takes; a port that holds them longer is stuck.
    timeouts.WriteTotalTimeoutMultiplier = 20;
    timeouts.WriteTotalTimeoutConstant = 1000;
    if (!SetCommTimeouts(portOf(handle_), &timeouts)) {
        error_ = QStringLiteral("%1 refuses its time-outs: %2").arg(device_, systemError());
        readWaitMs_ = ~0UL;
        return false;
    }
    readWaitMs_ = waitMs;
    return true;
}

void SerialTransport::dropInput()
{
    if (handle_)
        PurgeComm(portOf(handle_), PURGE_RXABORT | PURGE_RXCLEAR);
}

bool SerialTransport::send(const QByteArray& bytes)
{
    if (!handle_) {
        error_ = QStringLiteral("%1 is not open").arg(device_);
        return false;
    }
    // The write time-outs are set with every read time-out; before the first
    // read they are the port's own, so set them once here.
    if (readWaitMs_ == ~0UL && !setReadWait(0))
        return false;
    if (toggle_)
        return toggle_->send(reinterpret_cast<PortHandle>(handle_), [this, &bytes] { return writeAll(bytes); });
    return writeAll(bytes);
}

bool SerialTransport::writeAll(const QByteArray& bytes)
{
    DWORD written = 0;
    if (!WriteFile(portOf(handle_), bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        error_ = QStringLiteral("write to %1 failed: %2").arg(device_, systemError());
        return false;
    }
    if (written != static_cast<DWORD>(bytes.size())) {
        error_ = QStringLiteral("write to %1 failed: %2 of %3 bytes left the port in time")
                     .arg(device_).arg(written).arg(bytes.size());
        return false;
    }
    return true;
}

// A read waits for `expected` bytes only: asked for more, it would wait out
// the time-out on a shorter reply.
QByteArray SerialTransport::receive(int expected, int /*paceFor*/, Clock::time_point deadline)
{
    QByteArray reply(expected, '\0');
    int got = 0;
    // The first read takes what is there even once the deadline passed.
    bool first = true;
    while (handle_ && got < expected) {
        const DWORD wait = std::min(millisecondsUntil(deadline), kWaitSliceMs);
        if (!first && (wait == 0 || stopRequested()))
            break;
        first = false;
        DWORD n = 0;
        if (!setReadWait(wait) || !ReadFile(portOf(handle_), reply.data() + got, static_cast<DWORD>(expected - got), &n, nullptr))
            break;
        got += static_cast<int>(n);
    }
    reply.truncate(got);
    // Whatever else has come in belongs to this reply too (a longer frame
    // than the request's answer): taken without waiting.
    char more[256];
    DWORD n = 0;
    while (handle_ && got >= expected && setReadWait(0) && ReadFile(portOf(handle_), more, sizeof more, &n, nullptr) && n > 0)
        reply.append(more, static_cast<int>(n));
    return reply;
}

} // namespace qx::host
