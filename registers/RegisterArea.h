// The 13 register areas of the PLC: the one table every part of the driver,
// the tools and the tests take area facts from.
#ifndef QX_REGISTERS_REGISTER_AREA_H
#define QX_REGISTERS_REGISTER_AREA_H

#include <QString>
#include <array>
#include <cstddef>

namespace qx {

enum class AreaKind { Bit, Word };

// Groups of areas that share one range message in the address editor.
enum class EditorRange { XY, M, SM, S, T, C, V, SV };

// The most one Modbus request may carry, whatever blockSize says: a serial
// frame holds at most 256 bytes, and a PLC refuses larger quantities.
inline constexpr int kMaxReadBits = 2000;      // function 1: 250 data bytes in the reply
inline constexpr int kMaxReadRegisters = 125;  // function 3: 250 data bytes in the reply
inline constexpr int kMaxWriteRegisters = 123; // function 16: 246 value bytes in the request

struct RegisterArea {
    const char* name;       // exact, case-sensitive
    AreaKind kind;
    int capacity;           // elements held in the image: bits or words
    int lastAddress;        // highest address the editor accepts
    int modbusBase;         // Modbus data address of element 0
    int readFunction;       // 1 (coils) or 3 (holding registers)
    int writeFunction;      // 0 none, 5 single coil, 6 single/16 multiple registers
    int planOrder;          // position of the area's group in a single-station read list
    EditorRange editorRange;

    constexpr bool isBit() const { return kind == AreaKind::Bit; }
    constexpr bool writable() const { return writeFunction != 0; }
    // Bytes the area takes in the image: packed bits, or 16-bit words.
    constexpr int imageBytes() const { return isBit() ? capacity / 8 : capacity * 2; }
    // The largest count of one read request: bytes of 8 bits, or words.
    constexpr int maxReadCount() const { return isBit() ? kMaxReadBits / 8 : kMaxReadRegisters; }
};

inline constexpr int kAreaCount = 13;

// In the order the register image holds them.
inline constexpr std::array<RegisterArea, kAreaCount> kRegisterAreas{{
    {"X",   AreaKind::Bit,  1024,  1023,  0x0000, 1, 0, 0,  EditorRange::XY},
    {"Y",   AreaKind::Bit,  1024,  1023,  0x0600, 1, 5, 1,  EditorRange::XY},
    {"M",   AreaKind::Bit,  12288, 12286, 0x0C00, 1, 5, 2,  EditorRange::M},
    {"SM",  AreaKind::Bit,  256,   214,   0x4200, 1, 5, 3,  EditorRange::SM},
    {"S",   AreaKind::Bit,  2048,  2047,  0x7000, 1, 5, 4,  EditorRange::S},
    {"T",   AreaKind::Bit,  1024,  1023,  0x3C00, 1, 5, 5,  EditorRange::T},
    {"C",   AreaKind::Bit,  256,   255,   0x4000, 1, 5, 6,  EditorRange::C},
    {"AI",  AreaKind::Word, 256,   255,   0x0000, 3, 0, 8,  EditorRange::C},
    {"AQ",  AreaKind::Word, 256,   255,   0x0100, 3, 6, 9,  EditorRange::C},
    {"V",   AreaKind::Word, 14848, 14846, 0x0200, 3, 6, 7,  EditorRange::V},
    {"TCV", AreaKind::Word, 1024,  1023,  0x3C00, 3, 6, 10, EditorRange::T},
    {"CCV", AreaKind::Word, 256,   255,   0x4000, 3, 6, 11, EditorRange::C},
    {"SV",  AreaKind::Word, 256,   153,   0x4400, 3, 6, 12, EditorRange::SV},
}};

// Index of a row in kRegisterAreas.
inline int areaIndex(const RegisterArea& area) { return static_cast<int>(&area - kRegisterAreas.data()); }

// The row named exactly `name`, or null for any other text.
const RegisterArea* findArea(const QString& name);

} // namespace qx

#endif
