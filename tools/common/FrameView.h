// The fields of one Modbus RTU frame, request or reply, read where the
// protocol puts them: every reader of frames in the tools looks through
// this view instead of indexing bytes itself. A field the frame is too short
// to hold reads as none; the view never reads past the bytes it was given.
// Header-only; the bytes stay the caller's.
#ifndef QX_TOOLS_COMMON_FRAME_VIEW_H
#define QX_TOOLS_COMMON_FRAME_VIEW_H

#include "tools/common/ByteView.h"

#include "modbus/Crc16.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qx::tools {

// The CRC-16 of the bytes, to be sent low byte first.
inline std::uint16_t frameCrc(ByteView bytes)
{
    return modbusCrc16(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

class FrameView {
public:
    // Station, function, at least one byte, CRC.
    static constexpr std::size_t kMinFrame = 4;
    // The longest RTU frame.
    static constexpr std::size_t kMaxFrame = 256;
    static constexpr int kExceptionBit = 0x80;

    constexpr explicit FrameView(ByteView bytes) : bytes_(bytes) {}

    constexpr std::size_t size() const { return bytes_.size(); }
    constexpr ByteView bytes() const { return bytes_; }

    std::optional<int> station() const { return byteAt(0); }
    // The function code as sent: an exception reply's has kExceptionBit set.
    std::optional<int> function() const { return byteAt(1); }
    // The function a request asked for, or an exception answered.
    std::optional<int> baseFunction() const
    {
        const auto code = function();
        return code ? std::optional<int>(*code & ~kExceptionBit) : std::nullopt;
    }
    bool isException() const { return size() >= 3 && (*function() & kExceptionBit) != 0; }
    std::optional<int> exceptionCode() const { return isException() ? byteAt(2) : std::nullopt; }

    // A request's first address (functions 1 to 6, 15, 16, 22, 23) and its
    // quantity, or for functions 5 and 6 the value written.
    std::optional<int> address() const { return wordAt(2); }
    std::optional<int> quantity() const { return wordAt(4); }
    // A reply's count of data bytes (functions 1 to 4, 17, 23).
    std::optional<int> byteCount() const { return byteAt(2); }
    // A write request's count of data bytes (functions 15, 16).
    std::optional<int> writeByteCount() const { return byteAt(6); }

    // Whether the last two bytes are the CRC of the others.
    bool crcGood() const
    {
        if (size() < kMinFrame || size() > kMaxFrame)
            return false;
        const std::size_t body = size() - 2;
        const std::uint16_t crc = frameCrc(bytes_.first(body));
        return bytes_[body] == (crc & 0xFF) && bytes_[body + 1] == (crc >> 8);
    }

    // The length of the whole request whose first bytes these are; none when
    // it cannot be told (yet): too few bytes, or a function of unknown layout.
    std::optional<std::size_t> requestLength() const
    {
        const auto code = function();
        if (!code)
            return std::nullopt;
        switch (*code) {
        case 1: case 2: case 3: case 4: case 5: case 6:
            return 8; // station, function, address, quantity or value, CRC
        case 7: case 11: case 12: case 17:
            return 4; // station, function, CRC
        case 15: case 16:
            return countedLength(6, 9);
        case 22:
            return 10;
        case 23:
            return countedLength(10, 13);
        default:
            return std::nullopt;
        }
    }

private:
    std::optional<int> byteAt(std::size_t index) const
    {
        return index < size() ? std::optional<int>(bytes_[index]) : std::nullopt;
    }
    // A big-endian word, as the protocol sends addresses and quantities.
    std::optional<int> wordAt(std::size_t index) const
    {
        return index + 1 < size() ? std::optional<int>(bytes_[index] << 8 | bytes_[index + 1]) : std::nullopt;
    }
    // `fixed` bytes plus the byte count found at `countAt`.
    std::optional<std::size_t> countedLength(std::size_t countAt, std::size_t fixed) const
    {
        const auto count = byteAt(countAt);
        return count ? std::optional<std::size_t>(fixed + static_cast<std::size_t>(*count)) : std::nullopt;
    }

    ByteView bytes_;
};

} // namespace qx::tools

#endif
