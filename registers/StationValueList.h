// Per-station values for multi-station mode: one record per (station, area,
// address) ever touched, in the order the records were created. Records are
// never removed or reordered. Besides the list an index finds a record in
// constant time; the list itself, its order and its contents are what a
// linear scan from the front would find.
#ifndef QX_REGISTERS_STATION_VALUE_LIST_H
#define QX_REGISTERS_STATION_VALUE_LIST_H

#include "registers/RegisterArea.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <unordered_map>

namespace qx {

struct StationValue {
    int station = 0;
    QString areaName;
    int address = 0;     // word address, or first bit of a group of eight
    QByteArray value;    // word: low, high; bits: one byte packed like the image
};

class StationValueList {
public:
    // The record for the key, created at the end with four zero bytes when
    // it is missing. Reads, writes and decoded replies all create records,
    // so the list holds every key in the order it was first touched.
    StationValue& findOrAdd(int station, const RegisterArea& area, int address);

    int size() const { return static_cast<int>(records_.size()); }
    const StationValue& at(int index) const { return records_[static_cast<std::size_t>(index)]; }

private:
    struct Key {
        int station;
        int area;
        int address;
        bool operator==(const Key& other) const
        {
            return station == other.station && area == other.area && address == other.address;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            std::uint64_t h = static_cast<std::uint32_t>(key.station);
            h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(key.address);
            h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(key.area);
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };

    // A deque keeps references to records valid while the list grows.
    std::deque<StationValue> records_;
    std::unordered_map<Key, std::size_t, KeyHash> index_;
};

// The key address of bit `address` (rounded down to a multiple of 8) and its
// position inside the record's byte.
inline int bitGroupKey(int address) { return address - address % 8; }
inline int bitGroupPosition(int address) { return address % 8; }

// Bit `position` of a bit group record's byte; an empty value reads as 0.
inline bool groupBit(const QByteArray& value, int position)
{
    return !value.isEmpty() && ((static_cast<unsigned>(static_cast<quint8>(value[0])) >> position) & 1u);
}
// The record's byte with bit `position` set or cleared.
inline char withGroupBit(const QByteArray& value, int position, bool on)
{
    const unsigned mask = 1u << position;
    const unsigned byte = static_cast<quint8>(value[0]);
    return static_cast<char>(on ? (byte | mask) : (byte & ~mask));
}

} // namespace qx

#endif
