// CRC-16/MODBUS, the checksum that ends every request and reply on the line:
// register 0xFFFF, reflected polynomial 0xA001, no final XOR, sent low byte
// first. Header-only so that a test peer outside the driver core can share it.
#ifndef QX_MODBUS_CRC16_H
#define QX_MODBUS_CRC16_H

#include <array>
#include <cstdint>

namespace qx {

namespace detail {
// The register after shifting one byte value through it eight times.
constexpr std::array<std::uint16_t, 256> crc16Table()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table[byte] = static_cast<std::uint16_t>(crc);
    }
    return table;
}
inline constexpr std::array<std::uint16_t, 256> kCrc16Table = crc16Table();
} // namespace detail

// The checksum of the first `length` bytes; 0xFFFF for a length below 1.
inline std::uint16_t modbusCrc16(const char* bytes, int length)
{
    unsigned crc = 0xFFFFu;
    for (int i = 0; i < length; ++i) {
        const unsigned index = (crc ^ static_cast<unsigned char>(bytes[i])) & 0xFFu;
        crc = (crc >> 8) ^ detail::kCrc16Table[index];
    }
    return static_cast<std::uint16_t>(crc);
}

} // namespace qx

#endif
