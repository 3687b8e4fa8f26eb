#include "registers/LocalValues.h"

#include <algorithm>
#include <cstring>

namespace qx {

namespace {

// The elements [first, first + count) that lie inside the area, as a range of
// indexes i into the request (first + i is in the area for lo <= i < hi).
struct ElementRange {
    qint64 lo;
    qint64 hi;
};
ElementRange insideArea(const RegisterArea& area, qint64 first, qint64 count)
{
    const qint64 lo = std::max<qint64>(0, -first);
    const qint64 hi = std::min<qint64>(count, area.capacity - first);
    return {lo, std::max(lo, hi)};
}

// first + offset on 32 bits, wrapping as the wire truncates it anyway.
int offsetAddress(int first, qint64 offset)
{
    return static_cast<int>(static_cast<quint32>(first) + static_cast<quint32>(offset));
}

// One lookup per element, as the host's keys are per word and per group of
// eight bits.
void readStationValues(StationValueList& stations, const RegisterArea& area, int address, int station, int count,
                       char* out)
{
    const int width = area.isBit() ? 1 : 2;
    std::memset(out, 0, static_cast<std::size_t>(count) * static_cast<std::size_t>(width));
    const ElementRange inside = insideArea(area, address, count);
    const StationValue* group = nullptr;
    for (qint64 i = inside.lo; i < inside.hi; ++i) {
        const int a = static_cast<int>(address + i);
        if (area.isBit()) {
            // Bits of one group of eight share a record: look it up once.
            if (!group || group->address != bitGroupKey(a))
                group = &stations.findOrAdd(station, area, bitGroupKey(a));
            out[i] = groupBit(group->value, bitGroupPosition(a)) ? 1 : 0;
        } else {
            const StationValue& record = stations.findOrAdd(station, area, a);
            if (record.value.size() >= 2) {
                out[2 * i] = record.value[0];
                out[2 * i + 1] = record.value[1];
            }
        }
    }
}

void writeStationValues(StationValueList& stations, const RegisterArea& area, const LocalWrite& write)
{
    const QByteArray& data = write.data;
    if (area.isBit()) {
        // Every bit in the area is looked up (and so created); only a record
        // that already holds a value takes the new bit.
        const ElementRange inside = insideArea(area, write.first, write.count);
        for (qint64 i = inside.lo; i < inside.hi; ++i) {
            const int a = static_cast<int>(write.first + i);
            StationValue& record = stations.findOrAdd(write.station, area, bitGroupKey(a));
            if (record.value.isEmpty() || i >= data.size())
                continue;
            const bool on = data[static_cast<int>(i)] == 1;
            record.value = QByteArray(1, withGroupBit(record.value, bitGroupPosition(a), on));
        }
        return;
    }
    // Words without both source bytes are skipped without a lookup.
    const ElementRange inside = insideArea(area, write.first, std::min<qint64>(write.count, data.size() / 2));
    for (qint64 i = inside.lo; i < inside.hi; ++i) {
        StationValue& record = stations.findOrAdd(write.station, area, static_cast<int>(write.first + i));
        record.value = QByteArray(data.constData() + 2 * i, 2); // a block of its own (OwnedCopy.h)
    }
}

} // namespace

void readLocalValues(LocalValues& values, bool multiStation, const RegisterArea& area, int address,
                     int station, int count, char* out)
{
    if (multiStation)
        readStationValues(values.stations, area, address, station, count, out);
    else if (area.isBit())
        values.image.readBits(area, address, count, out);
    else
        values.image.readWords(area, address, count, out);
}

void writeLocalValues(LocalValues& values, bool multiStation, const RegisterArea& area, const LocalWrite& write)
{
    if (multiStation)
        writeStationValues(values.stations, area, write);
    else if (area.isBit())
        values.image.writeBits(area, write.first, write.data, write.count);
    else
        values.image.writeWords(area, write.first, write.data, write.count);
}

int cutWritePieces(const RegisterArea& area, int address, const QByteArray& data, int count, int blockSize,
                   const std::function<int(const WritePiece&)>& file)
{
    const bool bits = area.isBit();
    const int block = bits ? 1 : std::min(blockSize, kMaxWriteRegisters);
    if (count < 1 || block < 1 || address >= area.capacity)
        return 0;
    count = std::min(count, area.capacity - address);
    const int pieces = count / block + (count % block ? 1 : 0);
    int result = 0;
    WritePiece piece{0, 0, QByteArray()};
    for (int k = 0; k < pieces; ++k) {
        const qint64 first = qint64{k} * block;
        const int size = k < pieces - 1 ? block : count - static_cast<int>(first);
        const qint64 from = first * (bits ? 1 : 2);
        const qint64 bytes = qint64{size} * (bits ? 1 : 2);
        piece.start = offsetAddress(address, first);
        piece.count = size;
        piece.data = from < data.size() ? data.mid(static_cast<int>(from), static_cast<int>(bytes)) : QByteArray();
        if (piece.data.size() < bytes)
            piece.data.append(QByteArray(static_cast<int>(bytes - piece.data.size()), '\0'));
        result = file(piece);
    }
    return result;
}

} // namespace qx
