#include "exchange/ReplyCause.h"

#include "modbus/Crc16.h"

namespace qx::host {

namespace {

bool crcHolds(const std::uint8_t* bytes, int length)
{
    if (length < 3)
        return false;
    const std::uint16_t crc = modbusCrc16(reinterpret_cast<const char*>(bytes), length - 2);
    return bytes[length - 2] == (crc & 0xFF) && bytes[length - 1] == (crc >> 8);
}

} // namespace

bool startsWithException(const std::uint8_t* request, int requestLength, const std::uint8_t* reply, int replyLength)
{
    if (requestLength < 2 || replyLength < kExceptionLength)
        return false;
    return reply[0] == request[0] && reply[1] == (request[1] | 0x80) && crcHolds(reply, kExceptionLength);
}

ReplyCause diagnoseReply(const std::uint8_t* request, int requestLength, const std::uint8_t* reply, int replyLength,
                         int expected)
{
    ReplyCause cause;
    cause.received = replyLength;
    cause.expected = expected;
    if (expected == 0 && replyLength == 0)
        return cause;
    if (replyLength == 0)
        cause.kind = CauseKind::NoReply;
    else if (startsWithException(request, requestLength, reply, replyLength)) {
        cause.kind = CauseKind::Exception;
        cause.exceptionCode = reply[2];
    } else if (replyLength != expected)
        cause.kind = CauseKind::WrongLength;
    else if (!crcHolds(reply, replyLength))
        cause.kind = CauseKind::BadCrc;
    return cause;
}

const char* exceptionName(int code)
{
    switch (code) {
    case 1: return "illegal function";
    case 2: return "illegal data address";
    case 3: return "illegal data value";
    case 4: return "slave device failure";
    case 5: return "acknowledge";
    case 6: return "slave device busy";
    case 8: return "memory parity error";
    case 10: return "gateway path unavailable";
    case 11: return "gateway target failed to respond";
    default: return "exception";
    }
}

std::string causeText(const ReplyCause& cause)
{
    switch (cause.kind) {
    case CauseKind::None: return "none";
    case CauseKind::NoReply: return "no reply";
    case CauseKind::Exception:
        return "exception " + std::to_string(cause.exceptionCode) + ' ' + exceptionName(cause.exceptionCode);
    case CauseKind::BadCrc: return "bad CRC";
    case CauseKind::WrongLength:
        return std::to_string(cause.received) + " bytes, " + std::to_string(cause.expected) + " expected";
    case CauseKind::BadReply: return "bad reply";
    }
    return "none";
}

int driverCodeOf(const ReplyCause& cause, int category)
{
    const int offset = category >= 0 && category <= 11 ? category : 0;
    switch (cause.kind) {
    case CauseKind::None: return 1;
    case CauseKind::NoReply: return 41 + offset;
    // A reply to a broadcast, or an exception frame, fails on its length.
    case CauseKind::Exception:
    case CauseKind::WrongLength: return 71 + offset;
    case CauseKind::BadCrc:
    case CauseKind::BadReply: return 11 + offset;
    }
    return 1;
}

} // namespace qx::host
