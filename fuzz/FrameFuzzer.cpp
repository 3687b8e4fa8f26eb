// Fuzz target: the tools' frame view and hex text fed whatever bytes the
// line brings, as qx-sim and qx-host read requests and replies through them.
//
// The input is the frame itself. Checked: each field is there exactly when
// the frame is long enough for it and holds the bytes the protocol puts
// there; the CRC check agrees with a bitwise CRC of the frame; a request
// length is told only for a function of known layout and is the one that
// layout gives; the hex text spells every byte.
#include "FuzzSupport.h"

#include "tools/common/FrameView.h"
#include "tools/common/HexText.h"

#include <optional>
#include <string>

namespace {

using qx::tools::FrameView;

// CRC-16/MODBUS bit by bit, apart from the table the view uses.
std::uint16_t bitwiseCrc(const std::uint8_t* data, std::size_t size)
{
    unsigned crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc);
}

std::optional<int> byteAt(const std::uint8_t* data, std::size_t size, std::size_t index)
{
    return index < size ? std::optional<int>(data[index]) : std::nullopt;
}

std::optional<int> wordAt(const std::uint8_t* data, std::size_t size, std::size_t index)
{
    return index + 1 < size ? std::optional<int>(data[index] << 8 | data[index + 1]) : std::nullopt;
}

// The request length each function's layout gives, from the bytes there are.
std::optional<std::size_t> expectedRequestLength(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return std::nullopt;
    const int function = data[1];
    if (function >= 1 && function <= 6)
        return 8;
    if (function == 7 || function == 11 || function == 12 || function == 17)
        return 4;
    if (function == 22)
        return 10;
    if ((function == 15 || function == 16) && size > 6)
        return 9 + std::size_t{data[6]};
    if (function == 23 && size > 10)
        return 13 + std::size_t{data[10]};
    return std::nullopt;
}

QX_FUZZ_UNTRACED void checkHexText(const std::uint8_t* data, std::size_t size)
{
    const std::string text = qx::tools::hexText(qx::tools::ByteView(data, size));
    QX_FUZZ_CHECK(text.size() == (size == 0 ? 0 : 3 * size - 1));
    static const char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < size; ++i) {
        QX_FUZZ_CHECK(text[3 * i] == kDigits[data[i] >> 4]);
        QX_FUZZ_CHECK(text[3 * i + 1] == kDigits[data[i] & 0x0F]);
        QX_FUZZ_CHECK(i + 1 == size || text[3 * i + 2] == ' ');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FrameView frame(qx::tools::ByteView(data, size));
    QX_FUZZ_CHECK(frame.size() == size);
    QX_FUZZ_CHECK(frame.station() == byteAt(data, size, 0));
    QX_FUZZ_CHECK(frame.function() == byteAt(data, size, 1));
    QX_FUZZ_CHECK(frame.baseFunction() == (size > 1 ? std::optional<int>(data[1] & 0x7F) : std::nullopt));
    const bool exception = size >= 3 && (data[1] & 0x80) != 0;
    QX_FUZZ_CHECK(frame.isException() == exception);
    QX_FUZZ_CHECK(frame.exceptionCode() == (exception ? std::optional<int>(data[2]) : std::nullopt));
    QX_FUZZ_CHECK(frame.address() == wordAt(data, size, 2));
    QX_FUZZ_CHECK(frame.quantity() == wordAt(data, size, 4));
    QX_FUZZ_CHECK(frame.byteCount() == byteAt(data, size, 2));
    QX_FUZZ_CHECK(frame.writeByteCount() == byteAt(data, size, 6));

    bool crcGood = false;
    if (size >= FrameView::kMinFrame && size <= FrameView::kMaxFrame) {
        const std::uint16_t crc = bitwiseCrc(data, size - 2);
        crcGood = data[size - 2] == (crc & 0xFF) && data[size - 1] == (crc >> 8);
    }
    QX_FUZZ_CHECK(frame.crcGood() == crcGood);
    QX_FUZZ_CHECK(frame.requestLength() == expectedRequestLength(data, size));

    checkHexText(data, size);
    return 0;
}
