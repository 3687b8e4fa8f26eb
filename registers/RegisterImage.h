// The local copy of the PLC's 13 areas in single-station mode: one fixed array
// per area, bit areas as packed bytes, word areas as 16-bit words. Every
// operation clips to the area's capacity: elements outside it read as 0 and
// are never written, whatever address and count a caller passes.
#ifndef QX_REGISTERS_REGISTER_IMAGE_H
#define QX_REGISTERS_REGISTER_IMAGE_H

#include "registers/RegisterArea.h"

#include <QByteArray>
#include <QtGlobal>

namespace qx {

namespace detail {
// Start of each area inside the image's bit-byte or word store, and the
// stores' sizes (last element).
constexpr std::array<int, kAreaCount + 1> imageOffsets(AreaKind kind)
{
    std::array<int, kAreaCount + 1> offsets{};
    int total = 0;
    for (int i = 0; i < kAreaCount; ++i) {
        const RegisterArea& area = kRegisterAreas[static_cast<std::size_t>(i)];
        offsets[static_cast<std::size_t>(i)] = total;
        if (area.kind == kind)
            total += area.isBit() ? area.capacity / 8 : area.capacity;
    }
    offsets[kAreaCount] = total;
    return offsets;
}
inline constexpr std::array<int, kAreaCount + 1> kBitOffsets = imageOffsets(AreaKind::Bit);
inline constexpr std::array<int, kAreaCount + 1> kWordOffsets = imageOffsets(AreaKind::Word);
} // namespace detail

class RegisterImage {
public:
    RegisterImage();

    // Bit areas. Values in `out` / `source` are one byte per bit, 1 = on;
    // reading writes `count` bytes into out[offset...], which must exist.
    void readBits(const RegisterArea& area, int first, int count, char* out) const;
    void writeBits(const RegisterArea& area, int first, const QByteArray& source, int count);
    bool bit(const RegisterArea& area, int address) const;

    // Word areas. Two bytes per word, low byte first.
    void readWords(const RegisterArea& area, int first, int count, char* out) const;
    void writeWords(const RegisterArea& area, int first, const QByteArray& source, int count);
    quint16 word(const RegisterArea& area, int address) const;

    // Whole image bytes of a bit area, for replies stored byte for byte.
    void storeBitByte(const RegisterArea& area, int byteIndex, quint8 value);
    void storeWord(const RegisterArea& area, int address, quint16 value);

private:
    static constexpr int kBitBytes = detail::kBitOffsets[kAreaCount];
    static constexpr int kWords = detail::kWordOffsets[kAreaCount];

    static std::size_t row(const RegisterArea& area) { return static_cast<std::size_t>(areaIndex(area)); }
    quint8* bitArray(const RegisterArea& area) { return bits_ + detail::kBitOffsets[row(area)]; }
    const quint8* bitArray(const RegisterArea& area) const { return bits_ + detail::kBitOffsets[row(area)]; }
    quint16* wordArray(const RegisterArea& area) { return words_ + detail::kWordOffsets[row(area)]; }
    const quint16* wordArray(const RegisterArea& area) const { return words_ + detail::kWordOffsets[row(area)]; }

    quint8 bits_[kBitBytes];
    quint16 words_[kWords];
};

} // namespace qx

#endif
