// The host's reads and writes of values: GetRegisterData, SetRegisterData and
// WriteLocalRegister, on the register image (one station) or the per-station
// values (multiStation nonzero).
#include "driver/Driver.h"

#include <algorithm>
#include <cstring>

using qx::RegisterArea;

namespace {

// Largest value array a read may produce; a count beyond it is refused.
constexpr qint64 kMaxValueBytes = qint64{1} << 30;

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

} // namespace

int Tovrena_QX_Series::getRegisterData(const QString& areaName, int address, int station,
                                       QByteArray& values, int count)
{
    if (address < 0)
        return 0;
    const RegisterArea* area = qx::findArea(areaName);
    if (!area || count < 1)
        return 1;
    const qint64 bytes = qint64{count} * (area->isBit() ? 1 : 2);
    if (bytes > kMaxValueBytes)
        return 0;

    qx::MutexLocker lock(imageMutex);
    if (values.size() < bytes)
        values.resize(static_cast<int>(bytes));
    char* out = values.data();
    if (multiStation())
        readStationValues(*area, address, station, count, out);
    else if (area->isBit())
        RegisterImage.readBits(*area, address, count, out);
    else
        RegisterImage.readWords(*area, address, count, out);
    return 1;
}

// One lookup per element, as the host's keys are per word and per group of
// eight bits; elements outside the area read as 0 and create no record.
void Tovrena_QX_Series::readStationValues(const RegisterArea& area, int address, int station,
                                          int count, char* out)
{
    const int width = area.isBit() ? 1 : 2;
    std::memset(out, 0, static_cast<std::size_t>(count) * static_cast<std::size_t>(width));
    const ElementRange inside = insideArea(area, address, count);
    const qx::StationValue* group = nullptr;
    for (qint64 i = inside.lo; i < inside.hi; ++i) {
        const int a = static_cast<int>(address + i);
        if (area.isBit()) {
            // Bits of one group of eight share a record: look it up once.
            if (!group || group->address != qx::bitGroupKey(a))
                group = &StationValueList.lookup(station, area, qx::bitGroupKey(a));
            out[i] = qx::groupBit(group->value, qx::bitGroupPosition(a)) ? 1 : 0;
        } else {
            const qx::StationValue& record = StationValueList.lookup(station, area, a);
            if (record.value.size() >= 2) {
                out[2 * i] = record.value[0];
                out[2 * i + 1] = record.value[1];
            }
        }
    }
}

void Tovrena_QX_Series::writeLocalRegister(const VarInfo& piece)
{
    const RegisterArea* area = qx::findArea(piece.areaName);
    if (!area)
        return;
    qx::MutexLocker lock(imageMutex);
    if (multiStation())
        writeStationValues(piece, *area);
    else if (area->isBit())
        RegisterImage.writeBits(*area, piece.startAddress, piece.data, piece.count);
    else
        RegisterImage.writeWords(*area, piece.startAddress, piece.data, piece.count);
}

void Tovrena_QX_Series::writeStationValues(const VarInfo& piece, const RegisterArea& area)
{
    const QByteArray& data = piece.data;
    if (area.isBit()) {
        // Every bit in the area is looked up (and so created); only a record
        // that already holds a value takes the new bit.
        const ElementRange inside = insideArea(area, piece.startAddress, piece.count);
        for (qint64 i = inside.lo; i < inside.hi; ++i) {
            const int a = static_cast<int>(piece.startAddress + i);
            qx::StationValue& record = StationValueList.lookup(piece.station, area, qx::bitGroupKey(a));
            if (record.value.isEmpty() || i >= data.size())
                continue;
            const bool on = data[static_cast<int>(i)] == 1;
            record.value = QByteArray(1, qx::withGroupBit(record.value, qx::bitGroupPosition(a), on));
        }
        return;
    }
    // Words without both source bytes are skipped without a lookup.
    const ElementRange inside = insideArea(area, piece.startAddress, std::min<qint64>(piece.count, data.size() / 2));
    for (qint64 i = inside.lo; i < inside.hi; ++i) {
        qx::StationValue& record =
            StationValueList.lookup(piece.station, area, static_cast<int>(piece.startAddress + i));
        record.value = data.mid(static_cast<int>(2 * i), 2);
    }
}

int Tovrena_QX_Series::setRegisterData(const QString& areaName, int address, int station,
                                       const QByteArray& data, int count)
{
    if (address < 0)
        return 0;

    VarInfo piece;
    piece.category = 0;
    piece.itemId = -1;
    piece.access = 1;
    piece.comRef1 = comInfo ? comInfo->comRef1 : 0;
    piece.comRef2 = comInfo ? comInfo->comRef2 : 0;
    piece.areaName = areaName;
    piece.station = multiStation() ? station : (comInfo ? comInfo->defaultStation : 0);

    if (!comInfo || comInfo->runMode != 2) {
        piece.startAddress = address;
        piece.count = count;
        piece.data = data;
        writeLocalRegister(piece);
        return 1;
    }
    const RegisterArea* area = qx::findArea(areaName);
    if (!area)
        return 0;
    return queueWritePieces(*area, piece, address, data, count);
}

// Cuts a write into WriteList pieces: one per bit, or blockSize words each.
// Source bytes beyond the caller's array are sent as 0. Elements past the
// area's end are skipped: on the PLC they would be the next area's registers.
int Tovrena_QX_Series::queueWritePieces(const RegisterArea& area, VarInfo& piece, int address,
                                        const QByteArray& data, int count)
{
    const bool bits = area.isBit();
    const int block = bits ? 1 : comInfo->blockSize;
    if (count < 1 || block < 1 || address >= area.capacity)
        return 0;
    count = std::min(count, area.capacity - address);
    const int pieces = count / block + (count % block ? 1 : 0);
    int result = 0;
    for (int k = 0; k < pieces; ++k) {
        const qint64 first = qint64{k} * block;
        const int size = k < pieces - 1 ? block : count - static_cast<int>(first);
        const qint64 from = first * (bits ? 1 : 2);
        const qint64 bytes = qint64{size} * (bits ? 1 : 2);
        piece.startAddress = offsetAddress(address, first);
        piece.count = size;
        piece.data = from < data.size() ? data.mid(static_cast<int>(from), static_cast<int>(bytes)) : QByteArray();
        if (piece.data.size() < bytes)
            piece.data.append(QByteArray(static_cast<int>(bytes - piece.data.size()), '\0'));
        result = addListWriteVar(piece);
        if (linkFailed)
            writeLocalRegister(piece);
    }
    return result;
}
