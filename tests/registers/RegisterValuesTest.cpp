// GetRegisterData, SetRegisterData and the local copy, on fresh driver objects.
#include "driver/DriverTestAccess.h"

#include "TestHex.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

QString text(const char* s) { return QString::fromLatin1(s); }

// Gives each test a new driver in offline, single-station mode, because ComInfo{} leaves runMode
// and multiStation at 0. Tests switch modes by assigning to info after setComInfo, since the
// driver keeps using that same object.
class Values : public ::testing::Test {
protected:
    void SetUp() override
    {
        info = ComInfo{};
        // Small, so that a write of a few words is already cut into several pieces.
        info.blockSize = 4;
        info.defaultStation = 1;
        // Distinct values, so they can be recognised in the queued pieces.
        info.comRef1 = 77;
        info.comRef2 = 88;
        driver->setComInfo(&info);
    }
    // Expects success, so a test of a refused read has to call the driver directly. The array
    // starts empty and the driver sizes it: two bytes per word, one per bit.
    QByteArray get(const char* area, int address, int count, int station = 1)
    {
        QByteArray out;
        EXPECT_EQ(driver->getRegisterData(text(area), address, station, out, count), 1);
        return out;
    }
    // Passes the driver's result through, as its meaning depends on the mode: offline it is 1,
    // online it is the length of the write list after queueing, or 0 for a refused write.
    int set(const char* area, int address, const QByteArray& data, int count, int station = 1)
    {
        return driver->setRegisterData(text(area), address, station, data, count);
    }
    // (station, area, address, value bytes) of every per-station record, in order.
    QStringList records() const
    {
        QStringList out;
        for (int i = 0; i < testAccess(*driver).stationValues().size(); ++i) {
            const qx::StationValue& r = testAccess(*driver).stationValues().at(i);
            out << QString::fromLatin1("%1 %2 %3 %4").arg(r.station).arg(r.areaName).arg(r.address)
                       .arg(QString::fromLatin1(r.value.toHex()));
        }
        return out;
    }

    std::unique_ptr<Tovrena_QX_Series> driver = std::make_unique<Tovrena_QX_Series>();
    ComInfo info{};
};

TEST_F(Values, OfflineWriteChangesTheImageAtOnce)
{
    EXPECT_EQ(set("V", 10, QByteArray::fromHex("3412"), 1), 1);
    EXPECT_TRUE(testAccess(*driver).writeList().isEmpty());
    EXPECT_EQ(hex(get("V", 10, 1)), "34 12");
    // Bits: one byte each, only 1 sets.
    EXPECT_EQ(set("Y", 6, QByteArray::fromHex("01020101"), 4), 1);
    // The range Y 6 to 9 crosses the eight-bit boundary at 8. Y 7 was given 02, which counts as
    // off.
    EXPECT_EQ(hex(get("Y", 6, 4)), "01 00 01 01");
    EXPECT_EQ(hex(get("Y", 5, 6)), "00 01 00 01 01 00");
}

TEST_F(Values, ReadResultsAndTheCallersArray)
{
    set("V", 5, QByteArray::fromHex("3412"), 1);
    QByteArray values = QByteArray::fromHex("aabbccddeeff");
    // A negative address is refused with 0. Below, a count of 0 and an unknown area return 1
    // instead, yet leave the array alone as well.
    EXPECT_EQ(driver->getRegisterData(text("V"), -1, 1, values, 1), 0);
    EXPECT_EQ(hex(values), "AA BB CC DD EE FF");
    EXPECT_EQ(driver->getRegisterData(text("V"), 5, 9, values, 0), 1);
    EXPECT_EQ(driver->getRegisterData(text("x"), 5, 1, values, 1), 1);
    EXPECT_EQ(hex(values), "AA BB CC DD EE FF");
    // Station 9 finds the value written for station 1, because the station is ignored while
    // multiStation is 0.
    EXPECT_EQ(driver->getRegisterData(text("V"), 5, 9, values, 1), 1);
    EXPECT_EQ(hex(values), "34 12 CC DD EE FF") << "bytes beyond the values read keep their contents";
}

TEST_F(Values, ElementsOutsideTheAreaReadAsZeroAndAreNotWritten)
{
    // Words 1022 and 1023 take 1 and 2. The third word lies past the area's end, and the fourth
    // also lacks its second byte.
    EXPECT_EQ(set("TCV", 1022, QByteArray::fromHex("01000200030004"), 4), 1);
    EXPECT_EQ(hex(get("TCV", 1022, 4)), "01 00 02 00 00 00 00 00");
    EXPECT_EQ(hex(get("CCV", 0, 1)), "00 00") << "the next area is untouched";
    EXPECT_EQ(hex(get("M", 12287, 3)), "00 00 00");
    // Address plus count would overflow an int here, so the range has to be clipped without
    // forming that sum.
    EXPECT_EQ(set("M", INT_MAX, QByteArray(4, 1), INT_MAX), 1);
    EXPECT_EQ(hex(get("V", INT_MAX, 2)), "00 00 00 00");
    info.multiStation = 1;
    // AQ 255 is the last word of the area; 256 and 257 read as zero and must not create records.
    EXPECT_EQ(hex(get("AQ", 255, 3)), "00 00 00 00 00 00");
    EXPECT_EQ(testAccess(*driver).stationValues().size(), 1) << "only the word inside the area gets a record";
}

// Records are keyed by station, area and address, where bits share one record per group of eight.
// Reading creates a missing record, a repeated read reuses it, and new ones go to the end of the
// list.
TEST_F(Values, MultiStationReadsCreateRecordsPerKey)
{
    info.multiStation = 1;
    EXPECT_EQ(hex(get("Y", 6, 4, 3)), "00 00 00 00");
    // Y 6 to 9 touches the groups at 0 and 8, so four bits make two records. A new record holds
    // four zero bytes.
    EXPECT_EQ(records(), QStringList({"3 Y 0 00000000", "3 Y 8 00000000"}));
    get("Y", 6, 4, 3);
    get("Y", 6, 4, 4);
    EXPECT_EQ(records(), QStringList({"3 Y 0 00000000", "3 Y 8 00000000", "4 Y 0 00000000", "4 Y 8 00000000"}));
    get("Y", 6, 4, 3);
    EXPECT_EQ(testAccess(*driver).stationValues().size(), 4);
    get("nope", 6, 4, 3);
    // An unknown area has no row to key a record by, so nothing is added.
    EXPECT_EQ(testAccess(*driver).stationValues().size(), 4);
}

TEST_F(Values, MultiStationWritesKeepStationsApart)
{
    info.multiStation = 1;
    EXPECT_EQ(set("Y", 13, QByteArray(1, 1), 1, 2), 1);
    // Y 13 is bit 5 of the group at 8, which gives 20 hex. After the write the value is one byte
    // long, not the four of a record made by reading.
    EXPECT_EQ(records(), QStringList({"2 Y 8 20"}));
    EXPECT_EQ(hex(get("Y", 13, 1, 2)), "01");
    // This read adds a record for station 5, which the count of four further down includes.
    EXPECT_EQ(hex(get("Y", 13, 1, 5)), "00");
    set("V", 7, QByteArray::fromHex("3412"), 1, 2);
    set("V", 7, QByteArray::fromHex("7856"), 1, 3);
    EXPECT_EQ(hex(get("V", 7, 1, 2)), "34 12");
    EXPECT_EQ(hex(get("V", 7, 1, 3)), "78 56");
    // A word without both source bytes is skipped without a lookup.
    set("V", 20, QByteArray::fromHex("01"), 1, 2);
    EXPECT_EQ(records().size(), 4);
    // A bit without a source byte is still looked up, so its group's record
    // exists, but keeps its value.
    set("Y", 6, QByteArray(1, 1), 4, 2);
    // Y 6 is bit 6 of group 0, so 40 hex. Y 8 and 9 have no source byte and their group already
    // has a record, so only one is added.
    EXPECT_EQ(records().mid(4), QStringList({"2 Y 0 40"}));
    set("Y", 22, QByteArray(1, 1), 3, 2);
    // Y 22 sets bit 6 of the group at 16. Y 24 has no source byte, but looking it up creates the
    // group at 24 with its initial zeros.
    EXPECT_EQ(records().mid(5), QStringList({"2 Y 16 40", "2 Y 24 00000000"}));
}

TEST_F(Values, MultiStationBitWriteNeedsAValueToStoreInto)
{
    info.multiStation = 1;
    // Empties the record's value by hand. The write to M 9 then has no byte to change and must not
    // grow one, and the read has to give 0 without indexing into the empty value.
    testAccess(*driver).stationValues().findOrAdd(2, *qx::findArea(text("M")), 8).value.clear();
    set("M", 9, QByteArray(1, 1), 1, 2);
    EXPECT_EQ(records(), QStringList({"2 M 8 "}));
    EXPECT_EQ(hex(get("M", 9, 1, 2)), "00");
}

// Single-station values live in the image and multi-station values in the records. Switching modes
// copies nothing, so each side still shows its own last write.
TEST_F(Values, TheModesDoNotShareValues)
{
    set("AQ", 3, QByteArray::fromHex("0100"), 1);
    info.multiStation = 1;
    EXPECT_EQ(hex(get("AQ", 3, 1)), "00 00");
    set("AQ", 3, QByteArray::fromHex("0200"), 1);
    info.multiStation = 0;
    EXPECT_EQ(hex(get("AQ", 3, 1)), "01 00");
}

// One expected entry of the write list: first address, number of elements, and the data in hex.
struct Piece {
    int start;
    int count;
    const char* data;
};

// With runMode 2 a write is queued instead of stored. Words are cut at blockSize, so 10 words
// become 4, 4 and 2, while bits go one to a piece whatever blockSize is. Missing source bytes are
// sent as zeros.
TEST_F(Values, OnlineWritesAreCutIntoPieces)
{
    struct Case {
        const char* name;
        const char* area;
        int address;
        const char* data;
        int count;
        std::vector<Piece> pieces;
    } cases[] = {
        {"10 words, block 4", "V", 100, "0001020304050607080910111213141516171819", 10,
         {{100, 4, "0001020304050607"}, {104, 4, "0809101112131415"}, {108, 2, "16171819"}}},
        {"8 words: no empty piece", "AQ", 0, "01000200030004000500060007000800", 8,
         {{0, 4, "0100020003000400"}, {4, 4, "0500060007000800"}}},
        {"short data padded", "SV", 2, "0102", 3, {{2, 3, "010200000000"}}},
        {"bits, one per piece", "M", 5, "0100", 3, {{5, 1, "01"}, {6, 1, "00"}, {7, 1, "00"}}},
        {"X is queued too", "X", 0, "01", 1, {{0, 1, "01"}}},
        // Past an area's end the PLC holds the next area (V14848 is TCV0).
        {"words past the area are skipped", "V", 14846, "010002000300", 3, {{14846, 2, "01000200"}}},
        {"bits past the area are skipped", "M", 12287, "0101", 2, {{12287, 1, "01"}}},
        {"a huge bit count stops at the area's end", "C", 250, "01", INT_MAX,
         {{250, 1, "01"}, {251, 1, "00"}, {252, 1, "00"}, {253, 1, "00"}, {254, 1, "00"}, {255, 1, "00"}}},
    };
    info.runMode = 2;
    for (const Case& c : cases) {
        // The result is compared with the number of pieces, which holds only if the list starts
        // empty.
        testAccess(*driver).writeList().clear();
        EXPECT_EQ(set(c.area, c.address, QByteArray::fromHex(c.data), c.count, 9),
                  static_cast<int>(c.pieces.size())) << "case: " << c.name;
        ASSERT_EQ(testAccess(*driver).writeList().size(), static_cast<int>(c.pieces.size())) << "case: " << c.name;
        for (int i = 0; i < testAccess(*driver).writeList().size(); ++i) {
            const VarInfo& p = testAccess(*driver).writeList().at(i);
            EXPECT_EQ(p.startAddress, c.pieces[static_cast<std::size_t>(i)].start) << "case: " << c.name;
            EXPECT_EQ(p.count, c.pieces[static_cast<std::size_t>(i)].count) << "case: " << c.name;
            EXPECT_EQ(hex(p.data), hex(QByteArray::fromHex(c.pieces[static_cast<std::size_t>(i)].data))) << "case: " << c.name;
            EXPECT_EQ(p.areaName, text(c.area));
            // The caller passed station 9, but with multiStation 0 a piece carries defaultStation
            // 1. 77 and 88 are copied from info.
            EXPECT_EQ(std::make_tuple(p.category, p.itemId, p.access, p.comRef1, p.comRef2, p.station),
                      std::make_tuple(0, -1, 1, 77, 88, 1)) << "case: " << c.name;
            EXPECT_EQ(std::make_tuple(p.hostWord1, p.hostWord2, p.zeroWord1, p.zeroWord2, p.auxText),
                      std::make_tuple(0, 0, 0, 0, QString())) << "case: " << c.name;
        }
    }
    EXPECT_EQ(hex(get("V", 100, 1)), "00 00") << "online values wait for the request to be built";
}

// Function 16 carries at most 123 words, whatever blockSize allows.
TEST_F(Values, OnlineWordPiecesStayWithinFunction16sLimit)
{
    // The piece size is the smaller of blockSize and 123: 124 words at blockSize 200 give 123 and
    // 1, and 250 words at INT_MAX give 123, 123 and 4.
    struct Case {
        const char* name;
        int blockSize;
        int count;
        std::vector<int> pieceCounts;
    } cases[] = {
        {"123 words: one piece", 200, 123, {123}},
        {"124 words: two pieces", 200, 124, {123, 1}},
        {"blockSize 123 exactly", 123, 246, {123, 123}},
        {"a huge blockSize is held too", INT_MAX, 250, {123, 123, 4}},
    };
    info.runMode = 2;
    for (const Case& c : cases) {
        testAccess(*driver).writeList().clear();
        info.blockSize = c.blockSize;
        set("V", 0, QByteArray(2 * c.count, 1), c.count);
        std::vector<int> counts;
        // Address where the next piece must begin, so a gap or an overlap between pieces fails the
        // test.
        int next = 0;
        for (const VarInfo& piece : testAccess(*driver).writeList()) {
            counts.push_back(piece.count);
            EXPECT_EQ(piece.startAddress, next) << "case: " << c.name;
            EXPECT_EQ(piece.data.size(), 2 * piece.count) << "case: " << c.name;
            next += piece.count;
        }
        EXPECT_EQ(counts, c.pieceCounts) << "case: " << c.name;
    }
}

// Online, a request that yields no piece returns 0 and queues nothing, which the empty list near
// the end confirms for the whole series.
TEST_F(Values, OnlineWritesRefused)
{
    info.runMode = 2;
    EXPECT_EQ(set("V", -1, QByteArray(2, 1), 1), 0);
    EXPECT_EQ(set("V", 0, QByteArray(2, 1), 0), 0);
    EXPECT_EQ(set("M", 0, QByteArray(2, 1), -3), 0);
    EXPECT_EQ(set("v", 0, QByteArray(2, 1), 1), 0);
    // A negative word count gives no piece, even where the piece count
    // worked out from count and blockSize would come to 1 or more.
    EXPECT_EQ(set("V", 0, QByteArray(2, 1), -1), 0);
    info.blockSize = 0;
    EXPECT_EQ(set("V", 0, QByteArray(2, 1), 1), 0);
    info.blockSize = -2;
    EXPECT_EQ(set("V", 0, QByteArray(2, 1), 1), 0);
    // Count and blockSize are both negative, so their quotient is positive and cannot be relied on
    // to reject the write.
    EXPECT_EQ(set("V", 0, QByteArray(2, 1), -5), 0);
    info.blockSize = 4;
    // The last V word is 14847, so clipping leaves nothing to send.
    EXPECT_EQ(set("V", 14848, QByteArray(2, 1), 1), 0) << "wholly past the area";
    EXPECT_EQ(set("Y", INT_MAX, QByteArray(1, 1), 1), 0);
    EXPECT_TRUE(testAccess(*driver).writeList().isEmpty());
    // Offline the same unknown area name is accepted with 1, though there is nowhere to store the
    // value.
    info.runMode = 0;
    EXPECT_EQ(set("v", 0, QByteArray(2, 1), 1), 1);
}

// While the link is down a write goes two ways: it is queued as usual and also stored locally
// under its own station, here 6.
TEST_F(Values, OnlineWritesWithTheLinkFailed)
{
    info.runMode = 2;
    info.multiStation = 1;
    testAccess(*driver).linkFailed() = true;
    EXPECT_EQ(set("V", 3, QByteArray::fromHex("3412"), 1, 6), 1);
    EXPECT_EQ(hex(get("V", 3, 1, 6)), "34 12") << "shown at once while the link is down";
    EXPECT_EQ(testAccess(*driver).writeList().at(0).station, 6);
}

TEST_F(Values, AFullWriteListDropsPieces)
{
    info.runMode = 2;
    VarInfo filler;
    // Leaves room for exactly one more entry.
    for (int i = 0; i < kListLimit - 1; ++i)
        driver->addListWriteVar(filler);
    // Only the piece for Y 0 fits; those for Y 1 and Y 2 are dropped. The result is the list's
    // length, so it does not tell the caller about the loss.
    EXPECT_EQ(set("Y", 0, QByteArray::fromHex("010101"), 3), kListLimit);
    EXPECT_EQ(testAccess(*driver).writeList().size(), kListLimit);
    EXPECT_EQ(testAccess(*driver).writeList().last().startAddress, 0);
    EXPECT_EQ(driver->addListWriteVar(filler), kListLimit);
    // With the link down the local copy takes every piece, dropped ones too.
    testAccess(*driver).linkFailed() = true;
    EXPECT_EQ(set("Y", 8, QByteArray::fromHex("010101"), 3), kListLimit);
    EXPECT_EQ(hex(get("Y", 8, 3)), "01 01 01");
}

TEST(SetUp, InitialStateAndSetUpCalls)
{
    auto driver = std::make_unique<Tovrena_QX_Series>();
    EXPECT_EQ(testAccess(*driver).currentSource(), 100);
    EXPECT_EQ(testAccess(*driver).comInfo(), nullptr);
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        QByteArray values;
        driver->getRegisterData(QString::fromLatin1(area.name), 0, 0, values, area.capacity);
        // A byte other than zero would make the count smaller than the size.
        EXPECT_EQ(values.count('\0'), values.size()) << area.name;
    }

    ComInfo info{};
    // Non-zero starting values show which fields setComInfo clears: the two host states go to 0,
    // while retryCount and cycleDone are kept.
    info.hostState1 = 5;
    info.hostState2 = 6;
    info.retryCount = 7;
    info.cycleDone = 1;
    driver->setComInfo(&info);
    EXPECT_EQ(std::make_tuple(info.hostState1, info.hostState2, info.retryCount, info.cycleDone),
              std::make_tuple(0, 0, 7, 1));

    VarInfo var;
    var.areaName = QString::fromLatin1("V");
    EXPECT_EQ(driver->addListReadVar(var), 1);
    var.areaName = QString::fromLatin1("M");
    // The list holds copies, so reusing var for M leaves the first entry at V. The result is the
    // new length.
    EXPECT_EQ(driver->addListReadVar(var), 2);
    EXPECT_EQ(testAccess(*driver).readList().at(0).areaName, QString::fromLatin1("V"));
}

} // namespace
