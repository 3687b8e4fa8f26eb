#include "modbus/RequestBuilder.h"
#include "modbus/Crc16.h"
#include "registers/OwnedCopy.h"
#include "registers/RegisterArea.h"

#include <QtGlobal>

namespace qx {

namespace {

// Station byte, function code and the two address bytes.
constexpr int kHeaderBytes = 4;
constexpr int kCrcBytes = 2;
// Every write is confirmed by an 8-byte echo whose data is not used.
constexpr int kWriteReplyBytes = 8;
// Station, function code and byte count come before a read reply's data.
constexpr int kReadDataOffset = 3;
// Header bytes of a multiple-register write body: quantity and byte count.
constexpr int kMultipleWriteHead = 3;
// A word write of any count but 1 goes as Write Multiple Registers.
constexpr quint8 kWriteMultipleRegisters = 16;

// Reply fields of a frame sent to a station other than 0.
struct ReplyShape {
    int length;
    int dataOffset;
    int dataBytes;
};

// Sums and products of wire fields on 32 bits, wrapping as the fields do.
int wrapped(quint32 value) { return static_cast<int>(value); }
char byteOf(quint32 value, int shift) { return static_cast<char>((value >> shift) & 0xFFu); }

// Value byte `index` of a write, 0 where `data` ends early.
char dataByte(const QByteArray& data, qint64 index)
{
    return index < data.size() ? data.at(static_cast<int>(index)) : '\0';
}
quint32 dataValue(const QByteArray& data, qint64 index) { return static_cast<quint8>(dataByte(data, index)); }
quint8 functionCode(int function) { return static_cast<quint8>(function); }

// The one frame assembly every builder follows: station, function, Modbus
// address high byte first, the body `writeBody` puts at the pointer it is
// given, the CRC low byte first; the reply fields, or none for station 0;
// the copy of the entry; then queued, as the only frame of its entry.
template <typename Body>
void assembleFrame(const VarInfo& entry, const RegisterArea& area, quint8 function, int bodyBytes,
                   const ReplyShape& reply, Body writeBody, QList<RequestFrame>& sendQueue, ComInfo& comInfo)
{
    RequestFrame frame;
    const int payload = kHeaderBytes + bodyBytes;
    frame.requestBytes.resize(payload + kCrcBytes);
    char* bytes = frame.requestBytes.data();
    const quint32 address = static_cast<quint32>(area.modbusBase) + static_cast<quint32>(entry.startAddress);
    bytes[0] = byteOf(static_cast<quint32>(entry.station), 0);
    bytes[1] = static_cast<char>(function);
    bytes[2] = byteOf(address, 8);
    bytes[3] = byteOf(address, 0);
    writeBody(bytes + kHeaderBytes);
    const quint32 crc = modbusCrc16(bytes, payload);
    bytes[payload] = byteOf(crc, 0);
    bytes[payload + 1] = byteOf(crc, 8);
    frame.requestLength = payload + kCrcBytes;
    if (entry.station != 0) {
        frame.replyLength = reply.length;
        frame.replyDataOffset = reply.dataOffset;
        frame.replyDataBytes = reply.dataBytes;
    }
    frame.varInfo = ownedRecord(entry);
    QueueFrame(sendQueue, frame);
    comInfo.framesDone = 0;
    comInfo.framesTotal = 1;
}

// A 16-bit quantity, high byte first.
auto quantityBody(quint32 quantity)
{
    return [quantity](char* body) {
        body[0] = byteOf(quantity, 8);
        body[1] = byteOf(quantity, 0);
    };
}

void BuildBitRead(const VarInfo& entry, const RegisterArea& area, QList<RequestFrame>& sendQueue, ComInfo& comInfo)
{
    const quint32 bytes = static_cast<quint32>(entry.count);
    const ReplyShape reply{wrapped(bytes + 5u), kReadDataOffset, entry.count};
    assembleFrame(entry, area, functionCode(area.readFunction), 2, reply, quantityBody(bytes * 8u), sendQueue, comInfo);
}

void BuildWordRead(const VarInfo& entry, const RegisterArea& area, QList<RequestFrame>& sendQueue, ComInfo& comInfo)
{
    const quint32 words = static_cast<quint32>(entry.count);
    const ReplyShape reply{wrapped(2u * words + 5u), kReadDataOffset, wrapped(2u * words)};
    assembleFrame(entry, area, functionCode(area.readFunction), 2, reply, quantityBody(words), sendQueue, comInfo);
}

void BuildBitWrite(const VarInfo& entry, const RegisterArea& area, QList<RequestFrame>& sendQueue, ComInfo& comInfo)
{
    const bool on = !entry.data.isEmpty() && entry.data.at(0) == 1;
    const ReplyShape reply{kWriteReplyBytes, 0, 0};
    assembleFrame(entry, area, functionCode(area.writeFunction), 2, reply, quantityBody(on ? 0xFF00u : 0u), sendQueue, comInfo);
}

// Function 6 for exactly one word, else 16 with the words high byte first.
// The count lies within function 16's limit (BuildWriteRequest checks it).
void BuildWordWrite(const VarInfo& entry, const RegisterArea& area, QList<RequestFrame>& sendQueue,
                    ComInfo& comInfo)
{
    const QByteArray& data = entry.data;
    const ReplyShape reply{kWriteReplyBytes, 0, 0};
    if (entry.count == 1) {
        const quint32 word = dataValue(data, 0) | dataValue(data, 1) << 8;
        assembleFrame(entry, area, functionCode(area.writeFunction), 2, reply, quantityBody(word), sendQueue, comInfo);
        return;
    }
    const qint64 words = entry.count;
    const qint64 bodyBytes = kMultipleWriteHead + 2 * words;
    const auto writeBody = [&data, words](char* body) {
        const quint32 n = static_cast<quint32>(words);
        body[0] = byteOf(n, 8);
        body[1] = byteOf(n, 0);
        body[2] = byteOf(2u * n, 0);
        char* out = body + kMultipleWriteHead;
        for (qint64 i = 0; i < words; ++i) {
            out[2 * i] = dataByte(data, 2 * i + 1);
            out[2 * i + 1] = dataByte(data, 2 * i);
        }
    };
    assembleFrame(entry, area, kWriteMultipleRegisters, static_cast<int>(bodyBytes), reply, writeBody, sendQueue, comInfo);
}

} // namespace

void QueueFrame(QList<RequestFrame>& sendQueue, const RequestFrame& frame)
{
    sendQueue.append(frame);
}

BuildResult BuildReadRequest(const VarInfo& entry, QList<RequestFrame>& sendQueue, ComInfo& comInfo)
{
    const RegisterArea* area = findArea(entry.areaName);
    // The planners cut every read to the function's limit; a record the
    // host filed itself past it, or with a negative count, names a quantity
    // no PLC serves.
    if (!area || entry.count < 0 || entry.count > area->maxReadCount())
        return BuildResult::NoFrame;
    if (area->isBit())
        BuildBitRead(entry, *area, sendQueue, comInfo);
    else
        BuildWordRead(entry, *area, sendQueue, comInfo);
    return BuildResult::Queued;
}

BuildResult BuildWriteRequest(const VarInfo& entry, QList<RequestFrame>& sendQueue, ComInfo& comInfo)
{
    const RegisterArea* area = findArea(entry.areaName);
    if (!area)
        return BuildResult::NoFrame;
    if (!area->writable())
        return BuildResult::LocalOnly;
    // A write reaching past the area would land in the next area's registers
    // on the PLC (the areas sit side by side in the Modbus map), a negative
    // word count names no registers, and more than function 16 carries is
    // refused by every PLC: no frame for any of them.
    const qint64 count = area->isBit() ? 1 : entry.count;
    if (entry.startAddress < 0 || count < 0 || count > kMaxWriteRegisters
        || entry.startAddress + count > area->capacity)
        return BuildResult::NoFrame;
    if (area->isBit())
        BuildBitWrite(entry, *area, sendQueue, comInfo);
    else
        BuildWordWrite(entry, *area, sendQueue, comInfo);
    return BuildResult::Queued;
}

} // namespace qx
