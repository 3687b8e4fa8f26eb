// The frame view reads each field where the protocol puts it, and reads a
// field a short frame lacks as none, never past the bytes.
#include "tools/common/FrameView.h"
#include "tools/common/HexText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using qx::tools::FrameView;
using Bytes = std::vector<std::uint8_t>;

// Builds byte vectors, wraps them in a FrameView and compares what its accessors return. FieldCase
// rows check the accessors against one frame, LengthCase rows check the request length worked out
// from a frame's first bytes, and the last test checks the CRC at the size limit. This helper
// appends a frame's CRC low byte first, the order Modbus RTU sends it in.
Bytes withCrc(Bytes bytes)
{
    const std::uint16_t crc = qx::tools::frameCrc(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

struct FieldCase {
    const char* name;
    Bytes frame;
    // An empty optional means the frame is too short to hold the field, which differs from a field
    // holding 0. The values are what the fixed byte positions give, even where the frame is a
    // reply and the bytes mean something else there.
    std::optional<int> station, function, baseFunction, exceptionCode, address, quantity, byteCount;
    bool crcGood;
    std::optional<std::size_t> requestLength;
};

// GoogleTest prints a failing parameter through this operator, so a failure shows the row's name
// and its bytes in hex.
std::ostream& operator<<(std::ostream& out, const FieldCase& c)
{
    return out << c.name << ": " << qx::tools::hexText(c.frame);
}

class FrameFields : public testing::TestWithParam<FieldCase> {};

TEST_P(FrameFields, ReadsEachFieldOrNone)
{
    const FieldCase& c = GetParam();
    const FrameView frame(c.frame);
    EXPECT_EQ(frame.station(), c.station);
    EXPECT_EQ(frame.function(), c.function);
    EXPECT_EQ(frame.baseFunction(), c.baseFunction);
    // A frame counts as an exception when its code can be read: 01 81 has the high bit set in its
    // function but ends before the code, so isException is expected to be false.
    EXPECT_EQ(frame.isException(), c.exceptionCode.has_value());
    EXPECT_EQ(frame.exceptionCode(), c.exceptionCode);
    EXPECT_EQ(frame.address(), c.address);
    EXPECT_EQ(frame.quantity(), c.quantity);
    EXPECT_EQ(frame.byteCount(), c.byteCount);
    EXPECT_EQ(frame.crcGood(), c.crcGood);
    EXPECT_EQ(frame.requestLength(), c.requestLength);
}

const std::nullopt_t none = std::nullopt;

// Replies are read at request positions too. In read_reply, 02 03 02 12 34 F1 33, bytes 2 and 3
// give address 0x0212, bytes 4 and 5 give quantity 0x34F1, and byte 2 alone is the byte count 2. A
// request length that depends on the byte count is none until that byte is there:
// write_multiple_head has six bytes, and the seventh, 4, makes it 7 + 4 + 2 = 13.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameFields,
    testing::Values(
        FieldCase{"read_holding_request", {0x01, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x74, 0x17},
                  1, 3, 3, none, 0x6B, 3, 0, true, 8},
        FieldCase{"read_reply", {0x02, 0x03, 0x02, 0x12, 0x34, 0xF1, 0x33}, 2, 3, 3, none, 0x0212, 0x34F1, 2, true, 8},
        FieldCase{"exception_reply", {0x01, 0x83, 0x02, 0xC0, 0xF1}, 1, 0x83, 3, 2, 0x02C0, none, 2, true, none},
        FieldCase{"bad_crc", {0x01, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x74, 0x18}, 1, 3, 3, none, 0x6B, 3, 0, false, 8},
        FieldCase{"empty", {}, none, none, none, none, none, none, none, false, none},
        FieldCase{"station_only", {0x05}, 5, none, none, none, none, none, none, false, none},
        FieldCase{"exception_bit_without_code", {0x01, 0x81}, 1, 0x81, 1, none, none, none, none, false, none},
        FieldCase{"write_multiple_head", {0x01, 0x10, 0x00, 0x00, 0x00, 0x02}, 1, 16, 16, none, 0, 2, 0, false,
                  none},
        FieldCase{"write_multiple_counted", {0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04}, 1, 16, 16, none, 0, 2, 0,
                  false, 13},
        FieldCase{"report_slave_id", {0x01, 0x11, 0xC0, 0x2C}, 1, 17, 17, none, 0xC02C, none, 0xC0, true, 4},
        FieldCase{"unknown_function", {0x01, 0x42, 0x00, 0x10, 0xA0}, 1, 0x42, 0x42, none, 0x0010, none, 0, true,
                  none}),
    [](const testing::TestParamInfo<FieldCase>& row) { return std::string(row.param.name); });

struct LengthCase {
    const char* name;
    Bytes head;
    std::optional<std::size_t> length;
};

class RequestLength : public testing::TestWithParam<LengthCase> {};

TEST_P(RequestLength, FollowsTheFunctionsLayout)
{
    EXPECT_EQ(FrameView(GetParam().head).requestLength(), GetParam().length) << GetParam().name;
}

// Fixed layouts need just the function code. The counted ones add the byte count and two CRC bytes
// to their head: 7 + 2 + 2 = 11 for write_coils_counted, 11 + 2 + 2 = 15 for read_write_counted.
INSTANTIATE_TEST_SUITE_P(
    Functions, RequestLength,
    testing::Values(LengthCase{"read_coils", {0x01, 0x01}, 8}, LengthCase{"write_single_register", {0x01, 0x06}, 8},
                    LengthCase{"read_exception_status", {0x01, 0x07}, 4},
                    LengthCase{"write_coils_counted", {0x01, 0x0F, 0, 0, 0, 9, 2}, 11},
                    LengthCase{"mask_write", {0x01, 0x16}, 10},
                    LengthCase{"read_write_uncounted", {0x01, 0x17, 0, 0, 0, 1, 0, 0, 0, 1}, none},
                    LengthCase{"read_write_counted", {0x01, 0x17, 0, 0, 0, 1, 0, 0, 0, 1, 2}, 15},
                    LengthCase{"unknown", {0x01, 0x2B}, none}),
    [](const testing::TestParamInfo<LengthCase>& row) { return std::string(row.param.name); });

TEST(FrameCrc, LongerThanAnyFrameIsNotGood)
{
    // With the two CRC bytes this is exactly kMaxFrame long, the longest frame still accepted.
    Bytes frame(FrameView::kMaxFrame - 2, 0x01);
    EXPECT_TRUE(FrameView(withCrc(frame)).crcGood());
    frame.push_back(0x01);
    // The CRC is right here as well; the one byte over the limit is what makes the result false.
    EXPECT_FALSE(FrameView(withCrc(frame)).crcGood());
}

} // namespace
