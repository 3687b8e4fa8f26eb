// Request frames byte for byte: what goes on the line is what a PLC sees, so
// every case is the whole frame as a hex literal, CRC included, with the
// reply fields the reply check will hold the answer to.
#include "modbus/Crc16.h"
#include "modbus/RequestBuilder.h"
#include "registers/RegisterArea.h"

#include "TestHex.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using qx::BuildResult;

// Compact form of a VarInfo for the case tables. For reads of bit areas count is in bytes, for
// word areas in words; station and data may be left off for a plain read from station 1.
struct Entry {
    const char* area;
    int start;
    int count;
    int station = 1;
    const char* data = ""; // hex, low byte first per word
};

// The fields a frame does not depend on get distinct values, so a copy that drops or swaps one is
// noticed in QueueACopyBehindTheHead.
VarInfo varInfo(const Entry& e)
{
    VarInfo var;
    var.category = 3;
    var.itemId = 77;
    // Data present means a write. Write cases with empty data therefore carry access 0, which does
    // no harm because the tests call the builder they want directly.
    var.access = QByteArray(e.data).isEmpty() ? 0 : 1;
    var.comRef1 = 5;
    var.comRef2 = 6;
    var.hostWord1 = 7;
    var.areaName = QString::fromLatin1(e.area);
    var.auxText = QString::fromLatin1("aux");
    var.hostWord2 = 8;
    var.startAddress = e.start;
    var.station = e.station;
    var.count = e.count;
    var.zeroWord1 = 9;
    var.zeroWord2 = 10;
    var.data = QByteArray::fromHex(e.data);
    return var;
}

// A frame's request and reply fields, as one comparable value.
struct Shape {
    // Hex text rather than raw bytes, so a failed comparison prints something that can be read
    // against the literals.
    std::string bytes;
    int requestLength;
    int replyLength;
    int replyDataOffset;
    int replyDataBytes;
    bool operator==(const Shape& o) const
    {
        return bytes == o.bytes && requestLength == o.requestLength && replyLength == o.replyLength &&
               replyDataOffset == o.replyDataOffset && replyDataBytes == o.replyDataBytes;
    }
};
// GoogleTest prints both sides of a failed EXPECT_EQ through this operator; it must stay in the
// namespace of Shape to be found.
std::ostream& operator<<(std::ostream& out, const Shape& s)
{
    return out << "[" << s.bytes << "] request " << s.requestLength << ", reply " << s.replyLength << " (data "
               << s.replyDataOffset << "+" << s.replyDataBytes << ")";
}
Shape shapeOf(const RequestFrame& f)
{
    return {hex(f.requestBytes), f.requestLength, f.replyLength, f.replyDataOffset, f.replyDataBytes};
}
Shape expected(const char* bytes, int replyLength, int replyDataOffset, int replyDataBytes)
{
    // The request length is taken from the literal itself, so every comparison also checks that
    // requestLength agrees with the bytes actually built.
    const QByteArray b = QByteArray::fromHex(bytes);
    return {hex(b), b.size(), replyLength, replyDataOffset, replyDataBytes};
}

using Builder = BuildResult (*)(const VarInfo&, QList<RequestFrame>&, ComInfo&);

// Builds one entry into an empty queue; the one frame it queued, or a failure.
::testing::AssertionResult buildOne(Builder build, const Entry& e, Shape& out)
{
    QList<RequestFrame> queue;
    ComInfo info{};
    // Starting from 5 and 4 shows that a queued frame sets the totals anew: they must come out as
    // 1 and 0, not as 6 and 4 or unchanged.
    info.framesTotal = 5;
    info.framesDone = 4;
    const VarInfo var = varInfo(e);
    if (build(var, queue, info) != BuildResult::Queued)
        return ::testing::AssertionFailure() << "no frame built";
    if (queue.size() != 1)
        return ::testing::AssertionFailure() << queue.size() << " frames queued";
    if (info.framesTotal != 1 || info.framesDone != 0)
        return ::testing::AssertionFailure() << "framesTotal " << info.framesTotal << ", framesDone " << info.framesDone;
    // Written only on success, so callers must assert the result before they compare the shape.
    out = shapeOf(queue.first());
    return ::testing::AssertionSuccess();
}

struct FrameCase {
    const char* name;
    Entry entry;
    Shape frame;
};

template <std::size_t N>
void expectFrames(Builder build, const FrameCase (&cases)[N])
{
    // A failed ASSERT_TRUE leaves this helper and skips the remaining rows, since there is no
    // frame to compare; a wrong frame is only noted and the loop goes on.
    for (const FrameCase& c : cases) {
        Shape frame;
        ASSERT_TRUE(buildOne(build, c.entry, frame)) << "case: " << c.name;
        EXPECT_EQ(frame, c.frame) << "case: " << c.name;
    }
}

TEST(ModbusCrc16, GivesTheStandardCheckValues)
{
    // 0x4B37 is the published check value of CRC-16/MODBUS for these nine digits.
    EXPECT_EQ(qx::modbusCrc16("123456789", 9), 0x4B37);
    const QByteArray request = QByteArray::fromHex("010300000001");
    // The CRC goes on the line low byte first: 0x0A84 is the 84 0A that ends the "AI 0, 1 word"
    // frame below.
    EXPECT_EQ(qx::modbusCrc16(request.constData(), request.size()), 0x0A84);
    // With no bytes to work on the CRC keeps its start value 0xFFFF, and a negative length counts
    // as none.
    EXPECT_EQ(qx::modbusCrc16("123456789", 0), 0xFFFF);
    EXPECT_EQ(qx::modbusCrc16("123456789", -1), 0xFFFF);
}

// A read's reply is its data plus 5 bytes: station, function, byte count and CRC. Four words give
// 8 + 5 = 13, with the data from offset 3. A broadcast expects nothing, so all three reply fields
// are 0.
TEST(BuildReadRequest, FramesEachKindOfRead)
{
    // The address sent is the area's base plus the start: V10 is 0200 + 0A, M16 is 0C00 + 10.
    // Reads are not held to the area's end, and only the low 16 bits go out: 0200 + FFFF = 101FF
    // is sent as 01 FF. Bit reads take bytes but ask for bits, so 250 bytes become 07 D0, or
    // 2,000. Both limits come to a 255-byte reply.
    const FrameCase cases[] = {
        {"V 10, 4 words", {"V", 10, 4}, expected("01 03 02 0A 00 04 65 B3", 13, 3, 8)},
        {"AI 0, 1 word", {"AI", 0, 1}, expected("01 03 00 00 00 01 84 0A", 7, 3, 2)},
        {"M 16, 2 bytes: 16 bits", {"M", 16, 2}, expected("01 01 0C 10 00 10 3F 53", 7, 3, 2)},
        {"X 0, 1 byte", {"X", 0, 1}, expected("01 01 00 00 00 08 3D CC", 6, 3, 1)},
        {"bit read of 32 bytes asks for 256 bits", {"M", 16, 32}, expected("01 01 0C 10 01 00 3F 0F", 37, 3, 32)},
        {"broadcast: same bytes, no reply", {"V", 10, 4, 0}, expected("00 03 02 0A 00 04 64 62", 0, 0, 0)},
        {"station above 255 sends its low byte", {"V", 0xFFFF, 1, 257}, expected("01 03 01 FF 00 01 B5 C6", 7, 3, 2)},
        {"function 3's limit: 125 words", {"V", 0, 125}, expected("01 03 02 00 00 7D 84 53", 255, 3, 250)},
        {"function 1's limit: 250 bytes, 2,000 bits", {"M", 0, 250}, expected("01 01 0C 00 07 D0 3C F6", 255, 3, 250)},
    };
    expectFrames(qx::BuildReadRequest, cases);
}

// Address 8 and 2 elements (bytes or words) to station 5, in the area
// table's order; the address bytes show each area's Modbus base.
const char* const kReadOfEachArea[qx::kAreaCount] = {
    "05 01 00 08 00 10 BD 80", "05 01 06 08 00 10 BD 08", "05 01 0C 08 00 10 BE D0", "05 01 42 08 00 10 A9 F8",
    "05 01 70 08 00 10 A7 40", "05 01 3C 08 00 10 B1 D0", "05 01 40 08 00 10 A8 40", "05 03 00 08 00 02 44 4D",
    "05 03 01 08 00 02 45 B1", "05 03 02 08 00 02 45 F5", "05 03 3C 08 00 02 48 1D", "05 03 40 08 00 02 51 8D",
    "05 03 44 08 00 02 50 BD",
};

TEST(BuildReadRequest, FramesEveryArea)
{
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        // Two elements are 2 bytes in a bit area and 4 in a word area, which makes replies of 7
        // and 9 bytes.
        const int dataBytes = area.isBit() ? 2 : 4;
        Shape frame;
        ASSERT_TRUE(buildOne(qx::BuildReadRequest, {area.name, 8, 2, 5}, frame)) << "area: " << area.name;
        // The literals are found by the area's place in the table, so a change to the table's
        // order needs the same change in the three literal arrays.
        EXPECT_EQ(frame, expected(kReadOfEachArea[qx::areaIndex(area)], dataBytes + 5, 3, dataBytes))
            << "area: " << area.name;
    }
}

// Bit 3 on, then words 3 and 4 = 1234, ABCD, to station 5, in the area
// table's order; the areas the PLC is not written in have none.
const char* const kBitWriteOfEachArea[qx::kAreaCount] = {
    nullptr, "05 05 06 03 FF 00 7D 36", "05 05 0C 03 FF 00 7E EE", "05 05 42 03 FF 00 69 C6",
    "05 05 70 03 FF 00 67 7E", "05 05 3C 03 FF 00 71 EE", "05 05 40 03 FF 00 68 7E",
};
// First the one-word frame with function 06, then the two-word frame with function 10 hex, which
// adds a quantity and a byte count. The empty rows are the seven bit areas and AI; their pointers
// are null and the test must not reach them.
const char* const kWordWritesOfEachArea[qx::kAreaCount][2] = {
    {}, {}, {}, {}, {}, {}, {}, {},
    {"05 06 01 03 12 34 74 C5", "05 10 01 03 00 02 04 12 34 AB CD 51 09"},
    {"05 06 02 03 12 34 74 81", "05 10 02 03 00 02 04 12 34 AB CD 45 F9"},
    {"05 06 3C 03 12 34 79 69", "05 10 3C 03 00 02 04 12 34 AB CD 5D 98"},
    {"05 06 40 03 12 34 60 F9", "05 10 40 03 00 02 04 12 34 AB CD 6D 5A"},
    {"05 06 44 03 12 34 61 C9", "05 10 44 03 00 02 04 12 34 AB CD 5F 9A"},
};

TEST(BuildWriteRequest, FramesEveryWritableAreaAndNoOther)
{
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        const int row = qx::areaIndex(area);
        // An area that is not writable is still a known one, so the result is LocalOnly and not
        // NoFrame, and nothing goes into the queue.
        if (!area.writable()) {
            QList<RequestFrame> queue;
            ComInfo info{};
            EXPECT_EQ(qx::BuildWriteRequest(varInfo({area.name, 3, 1, 5, "3412"}), queue, info), BuildResult::LocalOnly)
                << "area: " << area.name;
            EXPECT_TRUE(queue.isEmpty()) << "area: " << area.name;
            continue;
        }
        Shape frame;
        if (area.isBit()) {
            // Only one bit is written per entry, so bit areas have no second form to test.
            ASSERT_TRUE(buildOne(qx::BuildWriteRequest, {area.name, 3, 1, 5, "01"}, frame)) << "area: " << area.name;
            EXPECT_EQ(frame, expected(kBitWriteOfEachArea[row], 8, 0, 0)) << "area: " << area.name;
            continue;
        }
        // The entry holds a word low byte first and the frame high byte first, so data 3412 goes
        // out as 12 34.
        ASSERT_TRUE(buildOne(qx::BuildWriteRequest, {area.name, 3, 1, 5, "3412"}, frame)) << "area: " << area.name;
        EXPECT_EQ(frame, expected(kWordWritesOfEachArea[row][0], 8, 0, 0)) << "area: " << area.name;
        ASSERT_TRUE(buildOne(qx::BuildWriteRequest, {area.name, 3, 2, 5, "3412CDAB"}, frame)) << "area: " << area.name;
        EXPECT_EQ(frame, expected(kWordWritesOfEachArea[row][1], 8, 0, 0)) << "area: " << area.name;
    }
}

// An answered write gets an 8-byte echo whatever its size, and there is nothing in it to decode,
// hence offset and data count 0. Station 0 expects no echo at all.
TEST(BuildWriteRequest, FramesEachKindOfWrite)
{
    // A bit is on, sent as FF 00, only when the first data byte is 01; 02 or no data sends 00 00.
    // The count is ignored for bits but picks the function for words: exactly 1 uses function 06,
    // anything else that is allowed uses function 16, even 0. Data that is too short is filled up
    // with zeros.
    const FrameCase cases[] = {
        {"Y5 on", {"Y", 5, 1, 1, "01"}, expected("01 05 06 05 FF 00 9C B3", 8, 0, 0)},
        {"Y5 off", {"Y", 5, 1, 1, "00"}, expected("01 05 06 05 00 00 DD 43", 8, 0, 0)},
        {"Y5 with 02 is off", {"Y", 5, 1, 1, "02"}, expected("01 05 06 05 00 00 DD 43", 8, 0, 0)},
        {"Y5 with no data is off", {"Y", 5, 1, 1, ""}, expected("01 05 06 05 00 00 DD 43", 8, 0, 0)},
        {"a bit entry of 8 writes only its first bit", {"Y", 5, 8, 1, "01 00 01 01 01 01 01 01"},
         expected("01 05 06 05 FF 00 9C B3", 8, 0, 0)},
        {"a bit entry of negative count still writes its bit", {"Y", 5, -3, 1, "01"},
         expected("01 05 06 05 FF 00 9C B3", 8, 0, 0)},
        {"V100 one word", {"V", 100, 1, 1, "34 12"}, expected("01 06 02 64 12 34 C4 DA", 8, 0, 0)},
        {"V100 two words", {"V", 100, 2, 1, "34 12 CD AB"}, expected("01 10 02 64 00 02 04 12 34 AB CD 17 07", 8, 0, 0)},
        {"broadcast bit write", {"Y", 5, 1, 0, "01"}, expected("00 05 06 05 FF 00 9D 62", 0, 0, 0)},
        {"broadcast word write", {"V", 100, 1, 0, "34 12"}, expected("00 06 02 64 12 34 C5 0B", 0, 0, 0)},
        {"one word, one byte of data: high byte 0", {"V", 100, 1, 1, "34"}, expected("01 06 02 64 00 34 C8 7A", 8, 0, 0)},
        {"one word, no data", {"V", 100, 1, 1, ""}, expected("01 06 02 64 00 00 C9 AD", 8, 0, 0)},
        {"two words, data for one: the other 0", {"V", 100, 2, 1, "34 12"},
         expected("01 10 02 64 00 02 04 12 34 00 00 A9 A2", 8, 0, 0)},
        {"no words: function 16 of 9 bytes", {"V", 100, 0, 1, ""}, expected("01 10 02 64 00 00 00 6F A0", 8, 0, 0)},
    };
    expectFrames(qx::BuildWriteRequest, cases);
}

TEST(BuildWriteRequest, FunctionSixteensLimitIs123Words)
{
    // 123 words: 246 value bytes, a request of 255 bytes.
    Shape frame;
    ASSERT_TRUE(buildOne(qx::BuildWriteRequest, {"V", 0, 123, 1, ""}, frame));
    // The 9 fixed bytes are station, function, address (2), quantity (2), byte count and CRC (2).
    // One word more would make 257 bytes, and 124 words are refused in the next test.
    EXPECT_EQ(frame.requestLength, 2 * 123 + 9);
    // Twenty characters are the first seven bytes with their spaces: 7B is 123 words and F6 is 246
    // value bytes.
    EXPECT_EQ(frame.bytes.substr(0, 20), "01 10 02 00 00 7B F6");
}

TEST(RequestBuilders, EntriesWithoutAFrameQueueNothingAndLeaveComInfo)
{
    struct Case {
        const char* name;
        // Each row names its own builder, because reads and writes refuse different things: only
        // writes are checked against the end of the area.
        Builder build;
        Entry entry;
        BuildResult result;
    };
    // Quantities that would look harmless after being cut to 16 bits must be refused whole:
    // 0x10001 would become 1, and 65536 would become 0. The INT_MIN and INT_MAX rows would
    // overflow if the count were multiplied before it was checked.
    const Case cases[] = {
        {"read of a lower-case name", qx::BuildReadRequest, {"x", 0, 1}, BuildResult::NoFrame},
        {"read of an unknown name", qx::BuildReadRequest, {"D", 0, 1}, BuildResult::NoFrame},
        {"write of an unknown name", qx::BuildWriteRequest, {"v", 0, 1, 1, "0000"}, BuildResult::NoFrame},
        {"write to X", qx::BuildWriteRequest, {"X", 0, 1, 1, "01"}, BuildResult::LocalOnly},
        {"write to AI", qx::BuildWriteRequest, {"AI", 0, 1, 1, "0100"}, BuildResult::LocalOnly},
        // Past the area's end the PLC holds the next area: V14848 is TCV0, M12288 is T0.
        {"word write reaching past V", qx::BuildWriteRequest, {"V", 14847, 2, 1, "01000200"}, BuildResult::NoFrame},
        {"word write starting past V", qx::BuildWriteRequest, {"V", 14848, 1, 1, "0100"}, BuildResult::NoFrame},
        {"bit write past M", qx::BuildWriteRequest, {"M", 12288, 1, 1, "01"}, BuildResult::NoFrame},
        {"bit write at a negative address", qx::BuildWriteRequest, {"Y", -1, 1, 1, "01"}, BuildResult::NoFrame},
        {"word write at a negative address", qx::BuildWriteRequest, {"V", -2, 1, 1, "0100"}, BuildResult::NoFrame},
        // One word or bit past each function's limit, and counts below 0.
        {"word read of 126 words", qx::BuildReadRequest, {"V", 0, 126}, BuildResult::NoFrame},
        {"bit read of 251 bytes", qx::BuildReadRequest, {"M", 0, 251}, BuildResult::NoFrame},
        {"word write of 124 words", qx::BuildWriteRequest, {"V", 0, 124, 1, ""}, BuildResult::NoFrame},
        {"read of a quantity past 16 bits", qx::BuildReadRequest, {"V", 10, 0x10001}, BuildResult::NoFrame},
        {"word read of count -1", qx::BuildReadRequest, {"V", 0, -1}, BuildResult::NoFrame},
        {"bit read of count INT_MIN", qx::BuildReadRequest, {"X", 0, INT_MIN}, BuildResult::NoFrame},
        {"word write of count -1", qx::BuildWriteRequest, {"V", 0, -1, 1, ""}, BuildResult::NoFrame},
        {"word write of count INT_MIN", qx::BuildWriteRequest, {"V", 0, INT_MIN, 1, ""}, BuildResult::NoFrame},
        {"word write of 65536 words", qx::BuildWriteRequest, {"V", 0, 65536, 1, ""}, BuildResult::NoFrame},
        {"word write of INT_MAX words", qx::BuildWriteRequest, {"V", 0, INT_MAX, 1, ""}, BuildResult::NoFrame},
    };
    for (const Case& c : cases) {
        QList<RequestFrame> queue;
        ComInfo info{};
        // Values other than 0 make an unwanted reset visible: a refused entry must leave the
        // progress of frames already queued as it was.
        info.framesTotal = 5;
        info.framesDone = 4;
        EXPECT_EQ(c.build(varInfo(c.entry), queue, info), c.result) << "case: " << c.name;
        EXPECT_TRUE(queue.isEmpty()) << "case: " << c.name;
        EXPECT_EQ(info.framesTotal, 5) << "case: " << c.name;
        EXPECT_EQ(info.framesDone, 4) << "case: " << c.name;
    }
}

// Frames leave in the order they were built, and each carries its own copy of the entry, so the
// caller may reuse or change the VarInfo as soon as the builder returns.
TEST(RequestBuilders, QueueACopyBehindTheHead)
{
    QList<RequestFrame> queue;
    ComInfo info{};
    VarInfo first = varInfo({"V", 10, 4});
    VarInfo second = varInfo({"Y", 5, 1, 1, "01"});
    ASSERT_EQ(qx::BuildReadRequest(first, queue, info), BuildResult::Queued);
    ASSERT_EQ(qx::BuildWriteRequest(second, queue, info), BuildResult::Queued);
    // Taken after building and before the changes below, so it holds what the queued copy should
    // still contain.
    const VarInfo original = first;
    first.areaName = QString::fromLatin1("changed");
    // append alters the string in place, unlike the assignment above, so it would show through if
    // the queue shared the caller's text without detaching.
    first.auxText.append('!');
    first.station = 9;

    ASSERT_EQ(queue.size(), 2);
    EXPECT_EQ(hex(queue[0].requestBytes), "01 03 02 0A 00 04 65 B3") << "the head stays first";
    EXPECT_EQ(hex(queue[1].requestBytes), "01 05 06 05 FF 00 9C B3");
    const VarInfo& copy = queue[0].varInfo;
    EXPECT_EQ(copy.areaName, original.areaName);
    EXPECT_EQ(copy.auxText, original.auxText);
    EXPECT_EQ(copy.station, original.station);
    EXPECT_EQ(copy.category, original.category);
    EXPECT_EQ(copy.itemId, original.itemId);
    EXPECT_EQ(copy.comRef1, original.comRef1);
    EXPECT_EQ(copy.comRef2, original.comRef2);
    EXPECT_EQ(copy.hostWord1, original.hostWord1);
    EXPECT_EQ(copy.hostWord2, original.hostWord2);
    EXPECT_EQ(copy.zeroWord1, original.zeroWord1);
    EXPECT_EQ(copy.zeroWord2, original.zeroWord2);
    EXPECT_EQ(copy.data, original.data);
    EXPECT_EQ(queue[1].varInfo.data, QByteArray::fromHex("01"));
    // The reserved fields must be set to 0 by both builders, not left with whatever the frame's
    // memory held.
    for (const RequestFrame& f : queue) {
        EXPECT_EQ(f.reserved1, 0);
        EXPECT_EQ(f.reserved2, 0);
        EXPECT_EQ(f.reserved3, 0);
    }
}

} // namespace
