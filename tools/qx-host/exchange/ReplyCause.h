// Why an exchange failed, as the host sees the bytes: no reply, a Modbus
// exception, a bad CRC, a wrong length. The driver judges a reply by its
// length and CRC alone and answers with one of three codes; this names the
// cause an engineer can act on, with the code the driver gives it.
#ifndef QX_HOST_REPLY_CAUSE_H
#define QX_HOST_REPLY_CAUSE_H

#include "tools/common/ByteView.h"

#include <string>

namespace qx::host {

// Echo: the request's own bytes came back where the reply was due (an
// adapter that echoes, read without --echo). EchoDiffers: with --echo, the
// echo read back was not the request.
enum class CauseKind { None, NoReply, Exception, BadCrc, WrongLength, BadReply, Echo, EchoDiffers };

struct ReplyCause {
    CauseKind kind = CauseKind::None;
    int exceptionCode = 0;  // Exception: the code the station sent
    int received = 0;       // bytes that arrived
    int expected = 0;       // bytes the request asked for
};

// Bytes of an exception reply: station, function + 0x80, code, CRC.
inline constexpr int kExceptionLength = 5;

// True when `reply` starts with a complete exception frame answering
// `request`: the same station, the request's function with 0x80 set, a
// code, and a good CRC.
bool startsWithException(qx::tools::ByteView request, qx::tools::ByteView reply);

// True when `reply` begins with `request` (its first bytes, at least the
// six of a read request, when the reply is shorter): what an echoing
// adapter puts before the reply.
bool startsWithRequest(qx::tools::ByteView request, qx::tools::ByteView reply);

// The cause of `reply` to `request`, where `expected` bytes were due. None
// for a reply of the right length and CRC; Echo for one that starts with
// the request's bytes.
ReplyCause diagnoseReply(qx::tools::ByteView request, qx::tools::ByteView reply, int expected);

// "illegal data address" for 2 and the like; "exception" for a code without a name.
const char* exceptionName(int code);
// "no reply", "exception 2 illegal data address", "bad CRC", "5 bytes, 9 expected".
std::string causeText(const ReplyCause& cause);
// The ErrorCode the driver gives a reply with this cause, for a frame of
// `category`: 41, 71 or 11 plus the category when it lies in 0 to 11.
int driverCodeOf(const ReplyCause& cause, int category);

} // namespace qx::host

#endif
