/*
 * Works out from the bytes alone why a reply failed, then puts that cause into words and into the
 * driver's numeric codes. The diagnosis tries the causes in a fixed order, using two prefix tests
 * to spot an exception or an echo, and the record it fills is what both translations read. No
 * state is kept between calls.
 */
#include "exchange/ReplyCause.h"

#include "tools/common/FrameView.h"

#include <algorithm>

namespace qx::host {

using qx::tools::ByteView;
using qx::tools::FrameView;

bool startsWithException(ByteView request, ByteView reply)
{
    const FrameView asked(request);
    // Only the first five bytes are examined, so an exception frame followed by stray bytes still
    // counts.
    const FrameView answer(reply.first(kExceptionLength));
    if (!asked.function() || answer.size() < kExceptionLength)
        return false;
    return answer.station() == asked.station() && answer.function() == (*asked.function() | FrameView::kExceptionBit)
        && answer.crcGood();
}

bool startsWithRequest(ByteView request, ByteView reply)
{
    // A request's station, function, address and quantity: fewer bytes say
    // too little to tell an echo from a reply.
    constexpr std::size_t kLeastEcho = 6;
    // A cut-off echo is matched on the bytes that arrived: 6 of an 8-byte request are enough, 5
    // are not. Bytes beyond the request are ignored.
    const std::size_t compared = std::min(request.size(), reply.size());
    if (compared < kLeastEcho)
        return false;
    return std::equal(request.data(), request.data() + compared, reply.data());
}

ReplyCause diagnoseReply(ByteView request, ByteView reply, int expected)
{
    ReplyCause cause;
    cause.received = static_cast<int>(reply.size());
    cause.expected = expected;
    // Silence is the right outcome when no bytes were due, as after a broadcast; it must be
    // settled before the next test, which would call it NoReply.
    if (expected == 0 && reply.empty())
        return cause;
    if (reply.empty()) {
        cause.kind = CauseKind::NoReply;
    } else if (startsWithException(request, reply)) {
        // Tested ahead of the length, or a refusal of 5 bytes where 9 were due would be reported
        // as a wrong length.
        cause.kind = CauseKind::Exception;
        // The prefix test has made sure of five bytes, so the code is there to dereference.
        cause.exceptionCode = *FrameView(reply).exceptionCode();
    } else if (cause.received == expected && FrameView(reply).crcGood()) {
        // A sound frame, even one equal to the request (the answer to a
        // single write is).
    } else if (startsWithRequest(request, reply)) {
        cause.kind = CauseKind::Echo;
    } else if (cause.received != expected) {
        cause.kind = CauseKind::WrongLength;
    } else if (!FrameView(reply).crcGood()) {
        cause.kind = CauseKind::BadCrc;
    }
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
    case CauseKind::Echo: return "echo of the request before the reply: give --echo";
    case CauseKind::EchoDiffers: return "echo differs from the request: a collision on the line, or the wrong adapter setting";
    }
    return "none";
}

int driverCodeOf(const ReplyCause& cause, int category)
{
    // A category outside 0 to 11 counts as 0, which keeps each code within its kind's twelve:
    // category 12 with no reply gives 41, not 53.
    const int offset = category >= 0 && category <= 11 ? category : 0;
    switch (cause.kind) {
    case CauseKind::None: return 1;
    case CauseKind::NoReply: return 41 + offset;
    // A reply to a broadcast, or an exception frame, fails on its length.
    case CauseKind::Exception:
    case CauseKind::WrongLength: return 71 + offset;
    case CauseKind::BadCrc:
    case CauseKind::BadReply: return 11 + offset;
    // The driver judges what it was handed by its length, then its CRC.
    case CauseKind::Echo:
    // An 8-byte echo where 7 bytes were due gives 71; where 8 were due the length passes and the
    // code is 11, each plus the offset.
    case CauseKind::EchoDiffers: return (cause.received != cause.expected ? 71 : 11) + offset;
    }
    return 1;
}

} // namespace qx::host
