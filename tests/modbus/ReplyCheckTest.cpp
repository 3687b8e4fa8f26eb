// The reply check's codes for every kind of reply, and the decoding of good
// reads into the image and the per-station values, hostile frame fields
// included.
#include "FakePlc.h"
#include "modbus/ReplyCheck.h"
#include "modbus/ReplyDecode.h"
#include "modbus/RequestBuilder.h"

#include "TestHex.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

using qxtest::withCrc;

// Names must match the area table exactly, capitals included: "V" is found, while "v" is no area,
// as UnknownAreaChangesNothing relies on.
const qx::RegisterArea& area(const char* name)
{
    const qx::RegisterArea* found = qx::findArea(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

// The frame the builders make for an entry.
RequestFrame frameFor(const char* areaName, int start, int count, int station, int access, int category = 0,
                      const char* data = "")
{
    // Access 1 goes to the write builder and any other value to the read builder. The queue and
    // ComInfo are throwaways, so each call gives one independent frame that a test may then alter
    // field by field.
    VarInfo var;
    var.category = category;
    var.access = access;
    var.areaName = QString::fromLatin1(areaName);
    var.startAddress = start;
    var.count = count;
    var.station = station;
    var.data = QByteArray::fromHex(data);
    QList<RequestFrame> queue;
    ComInfo info{};
    if (access == 1)
        qx::BuildWriteRequest(var, queue, info);
    else
        qx::BuildReadRequest(var, queue, info);
    EXPECT_EQ(queue.size(), 1) << areaName;
    // value(0) gives a default-made frame when the queue is empty, so a refused entry is reported
    // by the check above instead of indexing past the end.
    RequestFrame frame = queue.value(0);
    frame.varInfo.access = access; // a builder never looks at it; the check does
    return frame;
}

// Takes the reply without its CRC and adds the two bytes: the 7 bytes of "01 03 04 00 01 00 02"
// become a 9-byte reply.
QByteArray framed(const char* hexText) { return withCrc(QByteArray::fromHex(hexText)); }
QByteArray damagedCrc(QByteArray reply)
{
    // Flipping one bit of the last byte is sure to spoil the CRC while the length stays right, so
    // the reply can only be turned down for its CRC. The reply must not be empty.
    reply[reply.size() - 1] = static_cast<char>(reply[reply.size() - 1] ^ 0x01);
    return reply;
}

// All frames here have category 3, so the expected codes are the bases 11 (CRC), 41 (no reply) and
// 71 (length) plus 3. A reply that is accepted gives 1.
TEST(ReplyCheck, GivesTheCodeOfEachKindOfReply)
{
    // Two words make 4 data bytes; with station, function, byte count and two CRC bytes the reply
    // is 9 long.
    const RequestFrame read = frameFor("V", 100, 2, 1, 0, 3);         // 9-byte reply
    const RequestFrame write = frameFor("V", 100, 1, 1, 1, 3, "3412"); // 8-byte echo
    // Station 0 is the Modbus broadcast address. No station answers it, so here silence is the
    // good result and any byte back is a length error.
    const RequestFrame broadcast = frameFor("Y", 5, 1, 0, 1, 3, "01");
    const RequestFrame broadcastRead = frameFor("V", 100, 2, 0, 0, 3);
    RequestFrame otherAccess = read;
    otherAccess.varInfo.access = 2;
    RequestFrame oneByteReply = read; // a frame no builder makes
    // The expected length matches the one-byte reply, so the row gets past the length comparison
    // and shows that a reply shorter than a CRC counts as a bad CRC.
    oneByteReply.replyLength = 1;

    const QByteArray goodRead = framed("01 03 04 00 01 00 02");
    struct Case {
        const char* name;
        // A reference to one of the frames above, so those must be declared before the table and
        // outlive it.
        const RequestFrame& frame;
        QByteArray reply;
        int code;
        // Whether the reply should go on to ReplyDecode. Only an answered read has values to
        // store; a write echo is good with code 1 but carries nothing to decode.
        bool decode;
    };
    // An exception reply has 5 bytes with its CRC, not the 9 expected, so it ends up as a length
    // error. The row with station 7 and function 4 pins down that neither field is compared with
    // the request.
    const Case cases[] = {
        {"good read", read, goodRead, 1, true},
        {"read with a CRC byte altered", read, damagedCrc(goodRead), 14, false},
        {"read with no reply", read, QByteArray(), 44, false},
        {"exception reply", read, framed("01 83 02"), 74, false},
        {"read reply a byte short", read, goodRead.left(8), 74, false},
        {"read reply a byte long", read, goodRead + '\0', 74, false},
        {"other station and function, right length and CRC", read, framed("07 04 04 00 01 00 02"), 1, true},
        {"access neither read nor write", otherAccess, goodRead, 14, false},
        {"write echo", write, framed("01 06 02 64 12 34"), 1, false},
        {"write echo with a bad CRC", write, damagedCrc(framed("01 06 02 64 12 34")), 14, false},
        {"write with no reply", write, QByteArray(), 44, false},
        {"broadcast write, nothing back", broadcast, QByteArray(), 1, false},
        {"broadcast write, something back", broadcast, framed("00 05 06 05 FF 00"), 74, false},
        {"broadcast read, nothing back: nothing decoded", broadcastRead, QByteArray(), 1, false},
        {"reply too short to hold a CRC", oneByteReply, QByteArray(1, '\x01'), 14, false},
    };
    for (const Case& c : cases) {
        const qx::ReplyOutcome outcome = qx::ReplyCheck(c.frame, c.reply);
        EXPECT_EQ(outcome.code, c.code) << "case: " << c.name << " [" << hex(c.reply) << "]";
        EXPECT_EQ(outcome.decode, c.decode) << "case: " << c.name;
    }
}

// Category 11 gives 11+11, 41+11 and 71+11. Categories 12, -1 and INT_MIN fall back to the bare
// bases, so their codes equal those of category 0.
TEST(ReplyCheck, AddsTheCategoryOnlyFrom0To11)
{
    struct Case {
        int category;
        int bad, none, length;
    };
    const Case cases[] = {
        {0, 11, 41, 71}, {3, 14, 44, 74}, {11, 22, 52, 82}, {12, 11, 41, 71}, {-1, 11, 41, 71}, {INT_MIN, 11, 41, 71},
    };
    const QByteArray goodRead = framed("01 03 04 00 01 00 02");
    for (const Case& c : cases) {
        const RequestFrame read = frameFor("V", 100, 2, 1, 0, c.category);
        EXPECT_EQ(qx::ReplyCheck(read, damagedCrc(goodRead)).code, c.bad) << "category " << c.category;
        EXPECT_EQ(qx::ReplyCheck(read, QByteArray()).code, c.none) << "category " << c.category;
        // Five of the nine bytes: not empty, so the length code is due and not the no-reply code.
        EXPECT_EQ(qx::ReplyCheck(read, goodRead.left(5)).code, c.length) << "category " << c.category;
        // The success code stays 1 whatever the category.
        EXPECT_EQ(qx::ReplyCheck(read, goodRead).code, 1) << "category " << c.category;
    }
}

// Each test gets a new fixture, so it starts with a zeroed image and no station records.
class ReplyDecodeTest : public ::testing::Test {
protected:
    // multiStation picks the destination: false stores into the image, true keeps records in the
    // station list and leaves the image alone.
    void decode(const RequestFrame& frame, const QByteArray& reply, bool multiStation = false)
    {
        qx::ReplyDecode(frame, reply, multiStation, *image, stations);
    }
    quint16 word(const char* name, int address) const { return image->word(area(name), address); }
    bool bit(const char* name, int address) const { return image->bit(area(name), address); }
    // A record is identified by station, area and address together. The pointer leads into the
    // list, so fetch it after the last decode call; null means there is no such record.
    const qx::StationValue* record(int station, const char* name, int address) const
    {
        for (int i = 0; i < stations.size(); ++i) {
            const qx::StationValue& r = stations.at(i);
            if (r.station == station && r.areaName == QLatin1String(name) && r.address == address)
                return &r;
        }
        return nullptr;
    }

    // Held by pointer so that a loop can swap in a zeroed image for each case.
    std::unique_ptr<qx::RegisterImage> image = std::make_unique<qx::RegisterImage>();
    qx::StationValueList stations;
};

TEST_F(ReplyDecodeTest, WordsLandHighByteFirstInTheirArea)
{
    // V99 and V102 border the two words read. Their marker values would change if the decoder
    // started a word early or ran one long.
    image->storeWord(area("V"), 99, 0x9999);
    image->storeWord(area("V"), 102, 0x2222);
    decode(frameFor("V", 100, 2, 1, 0), framed("01 03 04 01 02 03 04"));
    EXPECT_EQ(word("V", 100), 0x0102);
    EXPECT_EQ(word("V", 101), 0x0304);
    EXPECT_EQ(word("V", 99), 0x9999);
    EXPECT_EQ(word("V", 102), 0x2222);
    EXPECT_EQ(stations.size(), 0);
}

TEST_F(ReplyDecodeTest, BitBytesSetAndClearWholeImageBytes)
{
    // Starting with the bits on shows that a 0 in the reply clears a bit and is not merely
    // skipped.
    for (int byte = 1; byte <= 4; ++byte) // bits 8 to 39 on
        image->storeBitByte(area("M"), byte, 0xFF);
    decode(frameFor("M", 16, 2, 1, 0), framed("01 01 02 05 80"));
    // The lowest bit of a byte is the lowest address: 05 sets M16 and M18, and 80 in the second
    // byte sets M31.
    for (int b = 16; b < 32; ++b)
        EXPECT_EQ(bit("M", b), b == 16 || b == 18 || b == 31) << "M" << b;
    EXPECT_TRUE(bit("M", 15));
    EXPECT_TRUE(bit("M", 32));
}

TEST_F(ReplyDecodeTest, StoresNothingBeyondItsArea)
{
    // TCV ends at 1023, so the reply's third and fourth words have no place. Spilling over, they
    // would turn CCV0 into 3 and CCV1 into 4.
    image->storeWord(area("CCV"), 0, 0x5555);
    decode(frameFor("TCV", 1022, 4, 1, 0), framed("01 03 08 00 01 00 02 00 03 00 04"));
    EXPECT_EQ(word("TCV", 1022), 1);
    EXPECT_EQ(word("TCV", 1023), 2);
    EXPECT_EQ(word("CCV", 0), 0x5555) << "the area after TCV in the image";
    EXPECT_EQ(word("CCV", 1), 0);

    // The first byte fills SM248 to SM255, the end of the area; the second would land in S0 to S7.
    decode(frameFor("SM", 248, 2, 1, 0), framed("01 01 02 FF FF"));
    EXPECT_TRUE(bit("SM", 255));
    EXPECT_FALSE(bit("S", 0)) << "the area after SM in the image";
}

// Frames no builder makes, with fields that point outside the reply or the
// area: only the elements inside both are stored.
TEST_F(ReplyDecodeTest, HostileFieldsReadOnlyInsideTheReplyAndWriteOnlyInsideTheArea)
{
    // Bytes 3 to 6 are the data and bytes 7 and 8 the CRC, 5B 3C. The decoder's limit is the end
    // of the reply, not of its data, so CRC bytes can show up as values.
    const QByteArray reply = framed("01 03 04 01 02 03 04"); // 9 bytes
    struct Case {
        const char* name;
        const char* area;
        int start;
        int offset;
        int dataBytes;
        const char* expect; // the first 4 elements' values: words, or bit bytes at start / 8
    };
    // With offset -1 and 6 bytes, word 0 would need byte -1 and is skipped, word 1 takes bytes 1
    // and 2 (0304) and word 2 takes bytes 3 and 4 (0102). With offset -2, the first two bit bytes
    // are skipped and the next two are 01 and 03. Skipped elements still use up their address.
    const Case cases[] = {
        {"more data than the reply holds", "V", 0, 3, INT_MAX, "0102 0304 5B3C 0000"},
        {"offset past the end", "V", 0, 9, 4, "0000 0000 0000 0000"},
        {"offset at INT_MAX", "V", 0, INT_MAX, INT_MAX, "0000 0000 0000 0000"},
        {"negative offset", "V", 0, -1, 6, "0000 0304 0102 0000"},
        {"offset at INT_MIN", "V", 0, INT_MIN, INT_MAX, "0000 0000 0000 0000"},
        {"negative data count", "V", 0, 3, -4, "0000 0000 0000 0000"},
        {"bits past the end of the reply", "M", 0, 3, INT_MAX, "01 02 03 04"},
        {"bits from a negative offset", "M", 0, -2, 5, "00 00 01 03"},
    };
    for (const Case& c : cases) {
        // Without a new image, values from the row before would show where zeros are expected.
        image = std::make_unique<qx::RegisterImage>();
        RequestFrame frame = frameFor(c.area, c.start, 1, 1, 0);
        frame.replyDataOffset = c.offset;
        frame.replyDataBytes = c.dataBytes;
        decode(frame, reply);
        QStringList got;
        for (int k = 0; k < 4; ++k) {
            if (area(c.area).isBit()) {
                int byte = 0;
                // Packs eight bits back into a byte, lowest address as bit 0, the order in which
                // the reply carries them.
                for (int b = 0; b < 8; ++b)
                    byte |= bit(c.area, 8 * k + b) << b;
                got << hexNumber(static_cast<unsigned>(byte), 2);
            } else {
                got << hexNumber(word(c.area, k), 4);
            }
        }
        EXPECT_EQ(got.join(QLatin1String(" ")).toStdString(), c.expect) << "case: " << c.name;
    }
}

TEST_F(ReplyDecodeTest, StartAddressesOutsideTheAreaStoreOnlyTheElementsInside)
{
    // The first word belongs to address -1 and is dropped; the second keeps its place at V0 rather
    // than moving up.
    RequestFrame frame = frameFor("V", -1, 2, 1, 0);
    decode(frame, framed("01 03 04 01 02 03 04"));
    EXPECT_EQ(word("V", 0), 0x0304);

    // INT_MAX and INT_MAX - 1 sit where adding an element index or a bit count can overflow. 14847
    // is a valid address in V, but not in SV or C. Word, bit and per-station decoding are each
    // tried.
    for (int start : {INT_MAX, INT_MAX - 1, INT_MIN, 14847}) {
        image = std::make_unique<qx::RegisterImage>();
        decode(frameFor("SV", start, 2, 1, 0), framed("01 03 04 01 02 03 04"));
        decode(frameFor("C", start, 2, 1, 0), framed("01 01 02 FF FF"));
        decode(frameFor("SV", start, 2, 1, 0), framed("01 03 04 01 02 03 04"), true);
        EXPECT_EQ(word("SV", 255), 0) << "start " << start;
        EXPECT_FALSE(bit("C", 255)) << "start " << start;
        EXPECT_EQ(stations.size(), 0) << "start " << start;
    }
}

TEST_F(ReplyDecodeTest, UnknownAreaChangesNothing)
{
    RequestFrame frame = frameFor("V", 0, 1, 1, 0);
    // The name is changed only after building, because the builders make no frame for an unknown
    // area.
    frame.varInfo.areaName = QString::fromLatin1("v");
    decode(frame, framed("01 03 02 12 34"));
    decode(frame, framed("01 03 02 12 34"), true);
    EXPECT_EQ(word("V", 0), 0);
    EXPECT_EQ(stations.size(), 0);
}

TEST_F(ReplyDecodeTest, StationValuesAreKeptPerStationAndReplacedInPlace)
{
    // A record holds a word low byte first, the reverse of the line: 01 02 in the reply is kept as
    // 02 01.
    decode(frameFor("AQ", 5, 1, 3, 0), framed("03 03 02 01 02"), true);
    ASSERT_EQ(stations.size(), 1);
    EXPECT_EQ(hex(stations.at(0).value), "02 01");
    decode(frameFor("X", 8, 1, 3, 0), framed("03 01 01 81"), true);
    decode(frameFor("AQ", 5, 1, 3, 0), framed("03 03 02 0A 0B"), true);
    decode(frameFor("AQ", 5, 1, 4, 0), framed("04 03 02 01 02"), true);

    // Four replies leave three records: the second AQ5 of station 3 overwrites the first, while
    // the same address at station 4 gets its own.
    ASSERT_EQ(stations.size(), 3);
    EXPECT_EQ(&stations.at(0), record(3, "AQ", 5)) << "replaced in place";
    EXPECT_EQ(hex(stations.at(0).value), "0B 0A");
    ASSERT_NE(record(3, "X", 8), nullptr);
    EXPECT_EQ(hex(record(3, "X", 8)->value), "81");
    ASSERT_NE(record(4, "AQ", 5), nullptr);
    EXPECT_EQ(hex(record(4, "AQ", 5)->value), "02 01");
    EXPECT_EQ(word("AQ", 5), 0) << "the image is not touched";
}

TEST_F(ReplyDecodeTest, StationRecordsBeyondTheReplyAreLeftEmpty)
{
    RequestFrame words = frameFor("V", 10, 1, 2, 0);
    words.replyDataBytes = 6; // 3 words asked, the reply has 1
    decode(words, framed("02 03 02 12 34"), true);
    RequestFrame bits = frameFor("M", 16, 1, 2, 0);
    bits.replyDataBytes = 4;
    // M16 takes byte 3 of the 6-byte reply, M24 and M32 the two CRC bytes, and M40 would be byte
    // 6, past the end. Record addresses go up by 8 for each byte.
    decode(bits, framed("02 01 01 0F"), true);

    ASSERT_NE(record(2, "V", 10), nullptr);
    EXPECT_EQ(hex(record(2, "V", 10)->value), "34 12");
    // Word 11 takes the two CRC bytes, still inside the reply; word 12 lies beyond it.
    ASSERT_NE(record(2, "V", 11), nullptr);
    EXPECT_EQ(record(2, "V", 11)->value.size(), 2);
    const qx::StationValue* beyondWords = record(2, "V", 12);
    ASSERT_NE(beyondWords, nullptr);
    // An element past the reply still gets its record, with an empty value, so a caller has to
    // check the size before using the bytes.
    EXPECT_TRUE(beyondWords->value.isEmpty());
    ASSERT_NE(record(2, "M", 16), nullptr);
    EXPECT_EQ(hex(record(2, "M", 16)->value), "0F");
    ASSERT_NE(record(2, "M", 32), nullptr);
    EXPECT_EQ(record(2, "M", 32)->value.size(), 1) << "the CRC's last byte";
    const qx::StationValue* beyondBits = record(2, "M", 40);
    ASSERT_NE(beyondBits, nullptr);
    EXPECT_TRUE(beyondBits->value.isEmpty());
}

} // namespace
