/*
 * Files single read requests with the driver and checks three results of the call: the pieces
 * appended to the once-read list, the caller's record, which is rewritten on the way, and the
 * returned number. The fixture hands the driver a pointer to its own info, so a test changes
 * blockSize or multiStation there and the next call follows it. A table covers cutting, rounding
 * and limits; the remaining tests cover duplicates, the list limit and a driver without settings.
 */
#include "PlanCases.h"
#include "driver/DriverTestAccess.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

constexpr int kDefaultStation = 7;

struct Request {
    const char* area;
    int start;
    int count;
    int station = 3;
    int category = 1;
    int itemId = 2;
};

// Fills the fields outside the request with recognisable values: 11, 12 and "aux" must reach the
// queued pieces, while the 9s show whether the call cleared the zeroWord fields.
VarInfo record(const Request& r)
{
    VarInfo var;
    var.category = r.category;
    var.itemId = r.itemId;
    var.areaName = QString::fromLatin1(r.area);
    var.startAddress = r.start;
    var.count = r.count;
    var.station = r.station;
    var.comRef1 = 11;
    var.hostWord2 = 12;
    var.auxText = QString::fromLatin1("aux");
    var.zeroWord1 = 9;
    var.zeroWord2 = 9;
    return var;
}

class OnceRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        info.blockSize = 4;
        info.defaultStation = kDefaultStation;
        driver->setComInfo(&info);
    }

    // Entries of another host key, so that none is the same piece as a request.
    void preload(int entries)
    {
        for (int i = 0; i < entries; ++i) {
            // Category 99 occurs in no request, and itemId i tells the fillers apart. They go
            // straight into the list, so the call under test has no part in the preload.
            VarInfo filler = record({"V", i, 1, 0, 99, i});
            testAccess(*driver).onceReadList().append(filler);
        }
    }

    int file(const Request& r)
    {
        // The call rewrites its argument, so each request gets a fresh record; only the returned
        // number is passed on.
        VarInfo var = record(r);
        return driver->addListOnceReadVar(var);
    }

    std::unique_ptr<Tovrena_QX_Series> driver = std::make_unique<Tovrena_QX_Series>();
    ComInfo info{};
};

struct OnceCase {
    const char* name;
    Request request;
    int blockSize;
    bool multiStation;
    int waiting;        // entries already in the list
    const char* queued; // pieces appended by the call
    const char* record; // the caller's record afterwards
    // The list size after the call, waiting entries included; a refused negative start gives 0
    // even with 2 entries waiting.
    int result;
};

// Apart from clipping, a bit request becomes (start % 8 + count) / 8 + 1 bytes from the
// rounded-down start: M3+5 gives 8 / 8 + 1 = 2, M3+4 gives 7 / 8 + 1 = 1. With blockSize 2, M0+40
// makes 6 bytes, cut into three pieces starting 16 bits apart. Words keep their start and count:
// V100+25 at blockSize 10 becomes 10, 10 and 5. V64800+INT_MAX is clipped at 65024, leaving 224
// words, cut into 125 and 99.
const OnceCase kOnceCases[] = {
    {"negative start is refused, record untouched", {"M", -1, 5}, 4, false, 2, "", "M-1+5@3", 0},
    {"bits: start rounded down, count in bytes", {"M", 3, 5}, 4, false, 0, "M0+2@7", "M0+2@7", 1},
    {"bits ending on a byte boundary take one byte more", {"M", 8, 8}, 4, false, 0, "M8+2@7", "M8+2@7", 1},
    {"bits inside one byte", {"M", 3, 4}, 4, false, 0, "M0+1@7", "M0+1@7", 1},
    {"bit pieces are 8 x blockSize bits apart", {"M", 0, 40}, 2, false, 0, "M0+2@7 M16+2@7 M32+2@7", "M32+2@7", 3},
    {"word pieces, the record keeps the last", {"V", 100, 25}, 10, false, 1, "V100+10@7 V110+10@7 V120+5@7",
     "V120+5@7", 4},
    {"unknown name is cut like a word area", {"x", 5, 3}, 2, false, 0, "x5+2@7 x7+1@7", "x7+1@7", 2},
    {"multi station keeps the record's station", {"V", 0, 1, 3}, 4, true, 0, "V0+1@3", "V0+1@3", 1},
    {"count 0 in a bit area queues nothing", {"M", 3, 0}, 4, false, 1, "", "M0+1@7", 1},
    {"negative count queues nothing", {"V", 5, -2}, 4, false, 0, "", "V5+-2@7", 0},
    {"blockSize 0 queues nothing", {"M", 3, 5}, 0, false, 2, "", "M0+2@7", 2},
    {"a full list takes nothing", {"V", 0, 1}, 4, false, 1024, "", "V0+1@7", 1024},
    {"a list filling up takes the first pieces only", {"V", 100, 25}, 10, false, 1022, "V100+10@7 V110+10@7",
     "V120+5@7", 1024},
    {"count clipped to what a request can address", {"V", 64800, INT_MAX}, 60000, false, 0,
     "V64800+125@7 V64925+99@7", "V64925+99@7", 2},
    // Function 3 reads at most 125 words, function 1 at most 250 bytes of
    // bits, whatever blockSize allows.
    {"function 3: 125 words make one piece", {"V", 0, 125}, 200, false, 0, "V0+125@7", "V0+125@7", 1},
    {"function 3: 126 words make two", {"V", 0, 126}, 200, false, 0, "V0+125@7 V125+1@7", "V125+1@7", 2},
    {"function 1: 250 bytes make one piece", {"M", 0, 1992}, 300, false, 0, "M0+250@7", "M0+250@7", 1},
    {"function 1: 251 bytes make two", {"M", 0, 2000}, 300, false, 0, "M0+250@7 M2000+1@7", "M2000+1@7", 2},
    {"start past what a request can address", {"V", 65024, 1}, 4, false, 0, "", "V65024+1@7", 0},
    {"huge bit start normalised, nothing queued", {"M", INT_MAX, 1}, 4, false, 0, "", "M2147483640+2@7", 0},
};

TEST_F(OnceRead, PiecesAndRewrittenRecord)
{
    for (const OnceCase& c : kOnceCases) {
        testAccess(*driver).onceReadList().clear();
        preload(c.waiting);
        info.blockSize = c.blockSize;
        info.multiStation = c.multiStation ? 1 : 0;
        VarInfo var = record(c.request);
        EXPECT_EQ(driver->addListOnceReadVar(var), c.result) << "case: " << c.name;
        EXPECT_EQ(blocksText(testAccess(*driver).onceReadList().mid(c.waiting)), c.queued) << "case: " << c.name;
        EXPECT_EQ(blockText(var), c.record) << "case: " << c.name;
        // Cleared even when nothing is queued; in this table only a negative start leaves the 9,
        // because the record is then not touched.
        EXPECT_EQ(var.zeroWord1, c.request.start < 0 ? 9 : 0) << "case: " << c.name;
        for (const VarInfo& piece : testAccess(*driver).onceReadList().mid(c.waiting)) {
            EXPECT_EQ(piece.zeroWord2, 0) << "case: " << c.name;
            EXPECT_EQ(piece.category, 1) << "case: " << c.name;
            EXPECT_EQ(piece.itemId, 2) << "case: " << c.name;
            EXPECT_EQ(piece.comRef1, 11) << "case: " << c.name;
            EXPECT_EQ(piece.hostWord2, 12) << "case: " << c.name;
            EXPECT_EQ(piece.auxText, QString::fromLatin1("aux")) << "case: " << c.name;
        }
    }
}

TEST_F(OnceRead, WaitingPiecesAreNotQueuedTwice)
{
    info.blockSize = 10;
    EXPECT_EQ(file({"V", 100, 25}), 3);
    EXPECT_EQ(file({"V", 100, 25}), 3) << "the same request again";
    // V110+10 is already waiting, but V120+10 differs in count from the waiting V120+5 and so
    // counts as a new piece.
    EXPECT_EQ(file({"V", 110, 20}), 4) << "only V120+10 is new";
    EXPECT_EQ(file({"V", 100, 10, 3, 1, 5}), 5) << "another itemId";
    EXPECT_EQ(file({"V", 100, 10, 3, 4, 2}), 6) << "another category";
    EXPECT_EQ(file({"V", 100, 10, 8}), 6) << "another station, but both take the default station";
    info.multiStation = 1;
    EXPECT_EQ(file({"V", 100, 10, 8}), 7) << "another station in multi-station mode";
    testAccess(*driver).onceReadList().removeFirst();
    EXPECT_EQ(file({"V", 100, 10}), 7) << "a finished piece is queued again";
}

TEST_F(OnceRead, FieldsOutsideTheSixDoNotMatter)
{
    VarInfo first = record({"V", 0, 4});
    VarInfo second = record({"V", 0, 4});
    // Differs from first in auxText, access and comRef2 only, so it is the same piece and the size
    // stays 1.
    second.auxText = QString::fromLatin1("other");
    second.access = 1;
    second.comRef2 = 77;
    EXPECT_EQ(driver->addListOnceReadVar(first), 1);
    EXPECT_EQ(driver->addListOnceReadVar(second), 1);
}

// A count near INT_MAX is clipped and stops at the list limit, with the
// record still ending on the last piece of the cut.
TEST_F(OnceRead, HugeBitRequestStopsAtTheListLimit)
{
    info.blockSize = 1;
    VarInfo var = record({"M", 0, INT_MAX});
    EXPECT_EQ(driver->addListOnceReadVar(var), kListLimit);
    EXPECT_EQ(blockText(testAccess(*driver).onceReadList().first()), "M0+1@7");
    EXPECT_EQ(blockText(testAccess(*driver).onceReadList().last()), "M8184+1@7");
    // The record runs on through the whole clipped request, to bits 62456 to 62463, although the
    // list took only 1,024 pieces, the last at 1023 x 8 = 8184.
    EXPECT_EQ(blockText(var), "M62456+1@7");
}

TEST_F(OnceRead, NoComInfoChangesNothing)
{
    driver->setComInfo(nullptr);
    VarInfo var = record({"M", 3, 5});
    EXPECT_EQ(driver->addListOnceReadVar(var), 0);
    EXPECT_TRUE(testAccess(*driver).onceReadList().isEmpty());
    // Still unrounded and on station 3: without ComInfo the call returns before it rewrites
    // anything.
    EXPECT_EQ(blockText(var), "M3+5@3");
    EXPECT_EQ(var.zeroWord1, 9);
}

} // namespace
