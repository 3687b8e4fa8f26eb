#include "modbus/ReplyDecode.h"

#include "registers/RegisterArea.h"

#include <algorithm>

namespace qx {

namespace {

// The indexes k in [0, count) for which first + step * k lies in [0, limit).
struct IndexRange {
    qint64 lo;
    qint64 hi;
};
IndexRange inside(qint64 first, qint64 step, qint64 count, qint64 limit)
{
    const qint64 lo = first >= 0 ? 0 : (step - 1 - first) / step;
    const qint64 hi = limit > first ? (limit - first + step - 1) / step : 0;
    return {lo, std::max(lo, std::min(count, hi))};
}
IndexRange both(const IndexRange& a, const IndexRange& b)
{
    const qint64 lo = std::max(a.lo, b.lo);
    return {lo, std::max(lo, std::min(a.hi, b.hi))};
}

quint8 replyByte(const QByteArray& reply, qint64 index) { return static_cast<quint8>(reply[static_cast<int>(index)]); }

// Bit data land byte for byte: reply byte off + k becomes image byte start / 8 + k.
void decodeImageBits(const RegisterArea& area, const RequestFrame& frame, const QByteArray& reply, RegisterImage& image)
{
    const qint64 off = frame.replyDataOffset;
    const qint64 firstByte = frame.varInfo.startAddress / 8;
    const IndexRange k = both(inside(firstByte, 1, frame.replyDataBytes, area.capacity / 8),
                              inside(off, 1, frame.replyDataBytes, reply.size()));
    for (qint64 i = k.lo; i < k.hi; ++i)
        image.storeBitByte(area, static_cast<int>(firstByte + i), replyByte(reply, off + i));
}

// Word k comes high byte first from reply bytes off + 2k and off + 2k + 1.
void decodeImageWords(const RegisterArea& area, const RequestFrame& frame, const QByteArray& reply, RegisterImage& image)
{
    const qint64 off = frame.replyDataOffset;
    const qint64 start = frame.varInfo.startAddress;
    const qint64 words = frame.replyDataBytes / 2;
    const IndexRange k = both(inside(start, 1, words, area.capacity), inside(off, 2, words, qint64{reply.size()} - 1));
    for (qint64 i = k.lo; i < k.hi; ++i) {
        const qint64 at = off + 2 * i;
        image.storeWord(area, static_cast<int>(start + i),
                        static_cast<quint16>(replyByte(reply, at) << 8 | replyByte(reply, at + 1)));
    }
}

// One record per group of 8 bits (at start + 8k) or per word (at start + k).
// A record whose bytes lie beyond the reply is left empty.
void decodeStationValues(const RegisterArea& area, const RequestFrame& frame, const QByteArray& reply,
                         StationValueList& stationValues)
{
    const qint64 off = frame.replyDataOffset;
    const qint64 start = frame.varInfo.startAddress;
    const qint64 size = reply.size();
    const bool bits = area.isBit();
    const qint64 step = bits ? 8 : 1;
    const IndexRange k = inside(start, step, bits ? frame.replyDataBytes : frame.replyDataBytes / 2, area.capacity);
    for (qint64 i = k.lo; i < k.hi; ++i) {
        StationValue& record = stationValues.findOrAdd(frame.varInfo.station, area, static_cast<int>(start + step * i));
        const qint64 at = bits ? off + i : off + 2 * i;
        const qint64 width = bits ? 1 : 2;
        if (at < 0 || at + width > size) {
            record.value.clear();
            continue;
        }
        record.value.resize(static_cast<int>(width));
        char* value = record.value.data();
        value[0] = reply[static_cast<int>(bits ? at : at + 1)];
        if (!bits)
            value[1] = reply[static_cast<int>(at)];
    }
}

} // namespace

void ReplyDecode(const RequestFrame& frame, const QByteArray& reply, bool multiStation, RegisterImage& image,
                 StationValueList& stationValues)
{
    const RegisterArea* area = findArea(frame.varInfo.areaName);
    if (!area)
        return;
    if (multiStation)
        decodeStationValues(*area, frame, reply, stationValues);
    else if (area->isBit())
        decodeImageBits(*area, frame, reply, image);
    else
        decodeImageWords(*area, frame, reply, image);
}

} // namespace qx
