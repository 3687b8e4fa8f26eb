/*
 * Sorts a reply into a result code by ruling out silence, then a differing length, and only then
 * checking the CRC and the frame's access, so that only an intact read goes on to decoding.
 */
#include "modbus/ReplyCheck.h"

#include "modbus/Crc16.h"

namespace qx {

namespace {

enum class Verdict { GoodRead, Acknowledged, Bad };

Verdict judge(const RequestFrame& frame, const QByteArray& reply)
{
    const int length = reply.size();
    // A broadcast expects no bytes, so its empty reply succeeds here, before a CRC is looked for.
    if (frame.varInfo.station == 0 && length == 0)
        return Verdict::Acknowledged;
    if (length < 2)
        return Verdict::Bad;
    const unsigned crc = modbusCrc16(reply.constData(), length - 2);
    if (static_cast<quint8>(reply[length - 2]) != (crc & 0xFFu) || static_cast<quint8>(reply[length - 1]) != crc >> 8)
        return Verdict::Bad;
    switch (frame.varInfo.access) {
    case 0:
        return Verdict::GoodRead;
    case 1:
        return Verdict::Acknowledged;
    default:
        return Verdict::Bad;
    }
}

} // namespace

ReplyOutcome ReplyCheck(const RequestFrame& frame, const QByteArray& reply)
{
    const int c = categoryOffset(frame.varInfo.category);
    // Tested before the length, or a missing reply would be reported as CodeWrongLength.
    if (reply.isEmpty() && frame.replyLength != 0)
        return {CodeNoReply + c, false};
    if (reply.size() != frame.replyLength)
        return {CodeWrongLength + c, false};
    switch (judge(frame, reply)) {
    case Verdict::GoodRead:
        return {CodeSuccess, true};
    case Verdict::Acknowledged:
        return {CodeSuccess, false};
    case Verdict::Bad:
        break;
    }
    return {CodeBadReply + c, false};
}

} // namespace qx
