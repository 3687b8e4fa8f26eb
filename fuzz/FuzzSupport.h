// What every fuzz target shares: a reader that turns the fuzzer's bytes into
// the host's arguments, the area names it picks from, the invariant check,
// and well-formed replies for frames the driver queued.
#ifndef QX_FUZZ_FUZZ_SUPPORT_H
#define QX_FUZZ_FUZZ_SUPPORT_H

#include "Tovrena_QX_Series.h"
#include "modbus/Crc16.h"
#include "registers/RegisterArea.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// An invariant that must hold for every input: on failure the input is a
// finding, so say which one failed and stop (libFuzzer keeps the input).
#define QX_FUZZ_CHECK(condition)                                                                 \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)

// For the long loops of invariant checks: untraced, as their branches say
// nothing about the driver and tracing them would halve the fuzzer's speed.
#define QX_FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

namespace qxfuzz {

// Reads the fuzzer's bytes front to back; past the end every read yields 0,
// so that any input, however short, describes one complete run.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return pos_ >= size_; }

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : std::uint8_t{0}; }
    std::int8_t signedByte() { return static_cast<std::int8_t>(byte()); }

    std::uint16_t u16()
    {
        const unsigned low = byte();
        return static_cast<std::uint16_t>(low | static_cast<unsigned>(byte()) << 8);
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }

    std::int32_t i32()
    {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= static_cast<std::uint32_t>(byte()) << shift;
        return static_cast<std::int32_t>(value);
    }

    // A number as the host might pass it: mostly small (one byte selects the
    // form: a byte, a 16-bit value, a small negative value), sometimes any
    // 32-bit value, so that both ordinary and extreme arguments come up.
    int number()
    {
        switch (byte() % 4) {
        case 0:
            return byte();
        case 1:
            return u16();
        case 2:
            return -1 - byte() % 16;
        default:
            return i32();
        }
    }

    // Up to `limit` bytes, their count given by the input first.
    QByteArray bytes(int limit)
    {
        const int wanted = limit > 0 ? static_cast<int>(u16() % static_cast<unsigned>(limit + 1)) : 0;
        QByteArray out;
        out.reserve(wanted);
        for (int i = 0; i < wanted && !exhausted(); ++i)
            out.append(static_cast<char>(byte()));
        return out;
    }

    // Text of up to `limit` bytes: UTF-8, Latin-1 or raw UTF-16 units (which
    // may hold unpaired surrogates), chosen by the input.
    QString text(int limit)
    {
        const int form = byte() % 3;
        const QByteArray raw = bytes(limit);
        if (form == 0)
            return QString::fromUtf8(raw);
        if (form == 1)
            return QString::fromLatin1(raw);
        QString out;
        for (int i = 0; i + 1 < raw.size(); i += 2)
            out.append(QChar(static_cast<ushort>(static_cast<quint8>(raw[i]) | static_cast<quint8>(raw[i + 1]) << 8)));
        return out;
    }

    // An area name: mostly one of the 13, otherwise a near miss (lower case,
    // a trailing space or NUL, an empty name) or any text.
    QString areaName()
    {
        const std::uint8_t pick = byte();
        if (pick < 208)
            return QString::fromLatin1(areaAt(pick).name);
        const QString near = QString::fromLatin1(areaAt(pick).name);
        switch (pick % 4) {
        case 0:
            return near.toLower();
        case 1:
            return near + QLatin1Char(' ');
        case 2:
            return pick % 8 == 2 ? QString() : near + QChar(0);
        default:
            return text(8);
        }
    }

private:
    static const qx::RegisterArea& areaAt(std::uint8_t pick)
    {
        return qx::kRegisterAreas[static_cast<std::size_t>(pick % qx::kAreaCount)];
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// `body` followed by its CRC-16, low byte first.
inline QByteArray withCrc(QByteArray body)
{
    const std::uint16_t crc = qx::modbusCrc16(body.constData(), body.size());
    body.append(static_cast<char>(crc & 0xFFu));
    body.append(static_cast<char>(crc >> 8));
    return body;
}

// Whether the last two bytes of `bytes` are the CRC of the rest.
inline bool crcHolds(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return false;
    const std::uint16_t crc = qx::modbusCrc16(bytes.constData(), bytes.size() - 2);
    return static_cast<quint8>(bytes[bytes.size() - 2]) == (crc & 0xFFu)
        && static_cast<quint8>(bytes[bytes.size() - 1]) == crc >> 8;
}

// Longest reply the targets build on purpose: a read of 8 x 255 bits or of
// 125 words fits many times over.
inline constexpr int kLongestReply = 1024;

// The reply a sound slave would give to `frame`, data bytes taken from
// `data` (0 where it ends): exactly replyLength bytes, station and function
// echoed, the CRC right. Empty for a broadcast, and for a replyLength no
// reply can have (a frame built from a huge count).
inline QByteArray goodReply(const RequestFrame& frame, const QByteArray& data)
{
    const int length = frame.replyLength;
    if (length < 4 || length > kLongestReply)
        return QByteArray();
    QByteArray body;
    if (frame.varInfo.access == 0) {
        body = frame.requestBytes.left(2);
        body.append(static_cast<char>(frame.replyDataBytes & 0xFF));
        body.append(data.left(length - 2 - body.size()));
    } else {
        body = frame.requestBytes.left(length - 2); // a write is echoed
    }
    if (body.size() < length - 2)
        body.append(QByteArray(length - 2 - body.size(), '\0'));
    return withCrc(body);
}

} // namespace qxfuzz

#endif
