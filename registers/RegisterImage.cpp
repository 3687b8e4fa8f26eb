/*
 * Holds the local register values, bits packed eight to a byte and words as 16-bit numbers, and
 * converts them to and from the host's byte arrays. Each access is checked against the area's
 * capacity: reads outside it give 0 and writes outside it are dropped, so a request may overlap an
 * area's edge. Nothing here locks.
 */
#include "registers/RegisterImage.h"

#include <cstring>

namespace qx {

namespace {
// Element `first + i` as a 64-bit index, so that no sum can wrap.
inline bool inArea(const RegisterArea& area, qint64 element)
{
    return element >= 0 && element < area.capacity;
}
} // namespace

RegisterImage::RegisterImage()
{
    std::memset(bits_, 0, sizeof bits_);
    std::memset(words_, 0, sizeof words_);
}

bool RegisterImage::bit(const RegisterArea& area, int address) const
{
    if (!inArea(area, address))
        return false;
    // Address 10 is bit 2 of byte 1.
    const quint8 byte = bitArray(area)[address / 8];
    return (byte >> (address % 8)) & 1u;
}

quint16 RegisterImage::word(const RegisterArea& area, int address) const
{
    return inArea(area, address) ? wordArray(area)[address] : quint16{0};
}

void RegisterImage::readBits(const RegisterArea& area, int first, int count, char* out) const
{
    for (int i = 0; i < count; ++i) {
        const qint64 element = qint64{first} + i;
        // The range test must precede the narrowing cast, which could otherwise turn a far element
        // into a valid address.
        out[i] = inArea(area, element) && bit(area, static_cast<int>(element)) ? 1 : 0;
    }
}

void RegisterImage::readWords(const RegisterArea& area, int first, int count, char* out) const
{
    for (int i = 0; i < count; ++i) {
        const qint64 element = qint64{first} + i;
        const quint16 value = inArea(area, element) ? wordArray(area)[element] : quint16{0};
        out[2 * i] = static_cast<char>(value & 0xFF);
        out[2 * i + 1] = static_cast<char>(value >> 8);
    }
}

void RegisterImage::writeBits(const RegisterArea& area, int first, const QByteArray& source, int count)
{
    // Elements without a source byte keep their old value.
    const int available = qMin(count, source.size());
    quint8* bytes = bitArray(area);
    for (int i = 0; i < available; ++i) {
        const qint64 element = qint64{first} + i;
        if (!inArea(area, element))
            continue;
        const quint8 mask = static_cast<quint8>(1u << (element % 8));
        // Only the value 1 switches a bit on; any other byte clears it.
        if (source[i] == 1)
            bytes[element / 8] |= mask;
        else
            bytes[element / 8] &= static_cast<quint8>(~mask);
    }
}

void RegisterImage::writeWords(const RegisterArea& area, int first, const QByteArray& source, int count)
{
    // An odd last byte is ignored: 5 bytes fill 2 words.
    const int available = qMin(count, source.size() / 2);
    quint16* words = wordArray(area);
    for (int i = 0; i < available; ++i) {
        const qint64 element = qint64{first} + i;
        if (!inArea(area, element))
            continue;
        // Unsigned first, or a negative char would sign-extend over the other half. Bytes 0x34,
        // 0x12 give 0x1234.
        const auto low = static_cast<quint8>(source[2 * i]);
        const auto high = static_cast<quint8>(source[2 * i + 1]);
        words[element] = static_cast<quint16>(low | (high << 8));
    }
}

// Replaces eight bits at once; byteIndex counts bytes, so an area of 1024 bits takes 0 to 127.
void RegisterImage::storeBitByte(const RegisterArea& area, int byteIndex, quint8 value)
{
    if (byteIndex >= 0 && byteIndex < area.capacity / 8)
        bitArray(area)[byteIndex] = value;
}

void RegisterImage::storeWord(const RegisterArea& area, int address, quint16 value)
{
    if (inArea(area, address))
        wordArray(area)[address] = value;
}

} // namespace qx
