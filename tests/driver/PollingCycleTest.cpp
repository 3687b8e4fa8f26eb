// The polling cycle end to end against the fake PLC: the host's side of each
// exchange is played here (ComCommunication, send, collect, DataCom), and the
// tests check what the host sees: the frames in order, the codes, the
// completion reports, the ComInfo counters and the values read back.
#include "FakePlc.h"
#include "TestHex.h"
#include "driver/DriverTestAccess.h"
#include "planning/PlanCases.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qxtest::FakePlc;

// Plays the host against a fake PLC: it files variables, takes a request from comCommunication,
// lets the PLC answer it and gives the reply to dataCom. The tests then check the completion
// reports, the counters in the lent ComInfo, the driver's lists and its register image. The driver
// serves writes, one-shot reads and cyclic reads from separate lists; a finished entry leaves the
// first two, but moves to the end of the third. DriverTestAccess reaches the inner state, partly
// to set it up before a call. A distinctive handle shows that reports carry the ComInfo's own.
constexpr int kHostHandle = 4242;

// One call of the completion callback. In these tests status 1 means done and 2 means given up.
struct Report {
    int hostHandle;
    int category;
    int itemId;
    int status;
    bool operator==(const Report& o) const
    {
        return hostHandle == o.hostHandle && category == o.category && itemId == o.itemId && status == o.status;
    }
};
std::ostream& operator<<(std::ostream& out, const Report& r)
{
    return out << "{" << r.hostHandle << ", " << r.category << ", " << r.itemId << ", " << r.status << "}";
}

// The callback is a plain function: its reports go to one list per test.
std::vector<Report> g_reports;
// A plain function has no test object to write to, hence the global list; reset() clears it so
// that reports of an earlier case cannot count.
void recordReport(int hostHandle, int category, int itemId, int status)
{
    g_reports.push_back({hostHandle, category, itemId, status});
}

// A V word variable of one word; `label` travels in auxText to name the
// entry in a sequence of frames.
VarInfo variable(const char* label, int address, int itemId, int category = 1)
{
    VarInfo var;
    var.category = category;
    var.itemId = itemId;
    var.areaName = QString::fromLatin1("V");
    var.auxText = QString::fromLatin1(label);
    var.startAddress = address;
    var.station = 1;
    var.count = 1;
    return var;
}
VarInfo wordWrite(const char* label, int address, int itemId, quint16 value, int category = 1)
{
    VarInfo var = variable(label, address, itemId, category);
    var.access = 1;
    // Register bytes travel between host and driver low byte first: 0x1234 is filed as 34 12.
    var.data = QByteArray(1, static_cast<char>(value & 0xFF)) + static_cast<char>(value >> 8);
    return var;
}

class Polling : public ::testing::Test {
protected:
    void SetUp() override { reset(); }

    // A new driver, PLC and ComInfo, for each case of a table.
    void reset()
    {
        // Replacing the driver drops its lists, image and retry state together, so table cases
        // cannot affect one another. The ComInfo is filled in before it is lent, and the driver
        // goes on updating this same object, which is why the tests can read its counters
        // directly.
        driver = std::make_unique<Tovrena_QX_Series>();
        plc = std::make_unique<FakePlc>(1);
        g_reports.clear();
        info = ComInfo{};
        info.blockSize = 16;
        info.defaultStation = 1;
        // Two failures are retried and the third gives up; tests that need another budget
        // overwrite this afterwards, since the driver reads the lent object.
        info.retryLimit = 2;
        info.hostHandle = kHostHandle;
        info.runMode = 2;
        driver->setComInfo(&info);
        driver->registerCallback(recordReport, 0);
    }

    struct Exchange {
        bool sent = false;
        std::string label; // auxText of the entry served
        QByteArray request;
        int result = 0;
    };

    // One exchange as the host makes it; `sent` false when there was nothing
    // to send.
    Exchange exchange()
    {
        // The defaults stand for a call with nothing to send: sent stays false and result 0, so a
        // caller has to look at sent before it takes 0 for a failed reply.
        Exchange e;
        RequestFrame* frame = driver->comCommunication();
        if (!frame)
            return e;
        e.sent = true;
        // Label and request are copied out before dataCom runs, because dataCom may take the frame
        // off the send queue.
        e.label = frame->varInfo.auxText.toStdString();
        e.request = frame->requestBytes.left(frame->requestLength);
        // A PLC told to be silent gives an empty reply, which is passed on to dataCom as the host
        // would do after a timeout.
        const QByteArray reply = plc->answer(e.request);
        e.result = driver->dataCom(reply);
        return e;
    }

    // The labels of `calls` exchanges, "-" for a call that returned null.
    std::string sequence(int calls)
    {
        std::string text;
        for (int i = 0; i < calls; ++i) {
            const Exchange e = exchange();
            text += (text.empty() ? "" : " ") + (e.sent ? e.label : std::string("-"));
            // Only calls that sent something are checked for success, so this helper suits runs in
            // which the PLC answers properly.
            EXPECT_TRUE(!e.sent || e.result == 1) << "call " << i << " of " << e.label << ": " << e.result;
        }
        return text;
    }

    DriverTestAccess inside() const { return testAccess(*driver); }
    quint16 imageWord(int address) const { return inside().registerImage().word(*qx::findArea("V"), address); }

    std::unique_ptr<Tovrena_QX_Series> driver;
    ComInfo info{};
    std::unique_ptr<FakePlc> plc;
};

TEST_F(Polling, AllListsEmptyMarkTheCycleDone)
{
    // Non-zero bursts are planted so that the zeros below prove a reset, not just a fresh start.
    inside().writeBurst() = 3;
    inside().onceBurst() = 4;
    EXPECT_EQ(driver->comCommunication(), nullptr);
    EXPECT_EQ(info.cycleDone, 1);
    EXPECT_EQ(inside().writeBurst(), 0);
    EXPECT_EQ(inside().onceBurst(), 0);
    EXPECT_EQ(inside().currentSource(), SourceNone);
}

// Up to five writes go out, then up to five one-shot reads, then one cyclic read, and the round
// starts again. With 7 writes and 2 reads that gives W1 to W5, R1, W6, W7, R2, and from then on
// the reads take turns. With writes alone, the read's turn after the fifth still uses up a call,
// which returns null.
TEST_F(Polling, ServesWritesThenOneShotReadsThenTheReadListInBursts)
{
    struct Case {
        const char* name;
        int writes, onceReads, reads;
        int calls;
        const char* sequence;
    };
    const Case cases[] = {
        {"writes and reads", 7, 0, 2, 11, "W1 W2 W3 W4 W5 R1 W6 W7 R2 R1 R2"},
        {"all three lists busy", 7, 7, 2, 18, "W1 W2 W3 W4 W5 O1 O2 O3 O4 O5 R1 W6 W7 O6 O7 R2 R1 R2"},
        {"writes only: every sixth call is idle", 7, 0, 0, 10, "W1 W2 W3 W4 W5 - W6 W7 - -"},
        {"one-shot reads and one read", 0, 6, 1, 9, "O1 O2 O3 O4 O5 R1 O6 R1 R1"},
    };
    for (const Case& c : cases) {
        reset();
        for (int i = 1; i <= c.writes; ++i)
            driver->addListWriteVar(wordWrite(("W" + std::to_string(i)).c_str(), 100 + i, i, static_cast<quint16>(i)));
        for (int i = 1; i <= c.onceReads; ++i) {
            // One-shot values start at 0x100 and cyclic ones at 0x200, so a value stored under the
            // wrong entry shows up in the checks below.
            plc->setWord("V", 200 + i, static_cast<quint16>(0x100 + i));
            inside().onceReadList().append(variable(("O" + std::to_string(i)).c_str(), 200 + i, 100 + i));
        }
        for (int i = 1; i <= c.reads; ++i) {
            plc->setWord("V", 10 + i, static_cast<quint16>(0x200 + i));
            driver->addListReadVar(variable(("R" + std::to_string(i)).c_str(), 10 + i, -1));
        }

        EXPECT_EQ(sequence(c.calls), c.sequence) << "case: " << c.name;
        // Cyclic reads are not reported, so writes and one-shot reads alone make up the count.
        EXPECT_EQ(static_cast<int>(g_reports.size()), c.writes + c.onceReads) << "case: " << c.name;
        for (const Report& r : g_reports)
            EXPECT_EQ(r.status, 1) << "case: " << c.name << " item " << r.itemId;
        for (int i = 1; i <= c.writes; ++i)
            EXPECT_EQ(plc->word("V", 100 + i), i) << "case: " << c.name << " W" << i;
        for (int i = 1; i <= c.onceReads; ++i)
            EXPECT_EQ(imageWord(200 + i), 0x100 + i) << "case: " << c.name << " O" << i;
        for (int i = 1; i <= c.reads; ++i)
            EXPECT_EQ(imageWord(10 + i), 0x200 + i) << "case: " << c.name << " R" << i;
        EXPECT_TRUE(inside().writeList().isEmpty() && inside().onceReadList().isEmpty()) << "case: " << c.name;
        EXPECT_EQ(inside().readList().size(), c.reads) << "case: " << c.name;
    }
}

// The limit of 2 allows two retries: failures one and two return 0 and leave the frame queued, the
// third passes the limit and returns a code. That code depends on the kind of failure and on the
// category: silence gives 44 here for category 3, but 42 in the tests that use category 1.
TEST_F(Polling, RetriesTheSameFrameThenGivesUpWithTheFailureCode)
{
    struct Case {
        const char* name;
        FakePlc::Fault fault;
        int code; // for category 3
    };
    const Case cases[] = {
        {"no reply", FakePlc::Fault::Silent, 44},
        {"bad CRC", FakePlc::Fault::BadCrc, 14},
        {"short reply", FakePlc::Fault::ShortReply, 74},
        {"exception reply", FakePlc::Fault::Exception, 74},
    };
    for (const Case& c : cases) {
        reset();
        // The image and the PLC start with different values, so a failed reply that was stored
        // after all would replace 0x7777.
        inside().registerImage().storeWord(*qx::findArea("V"), 50, 0x7777);
        plc->setWord("V", 50, 0x1111);
        plc->setWord("V", 60, 0x2222);
        inside().onceReadList().append(variable("O1", 50, 9, 3));
        inside().onceReadList().append(variable("O2", 60, 10, 3));
        // Three faults cover exactly the first frame and its two retries; the fourth exchange is
        // answered properly again.
        plc->misbehave(c.fault, 3);

        const Exchange first = exchange();
        const Exchange second = exchange();
        const Exchange third = exchange();
        EXPECT_EQ(first.result, 0) << "case: " << c.name;
        EXPECT_EQ(second.result, 0) << "case: " << c.name;
        EXPECT_EQ(third.result, c.code) << "case: " << c.name;
        EXPECT_EQ(hex(second.request), hex(first.request)) << "case: " << c.name << ": the same frame again";
        EXPECT_EQ(hex(third.request), hex(first.request)) << "case: " << c.name;
        EXPECT_EQ(plc->requestsSeen(), 3) << "case: " << c.name;
        EXPECT_TRUE(inside().sendQueue().isEmpty()) << "case: " << c.name;
        EXPECT_TRUE(inside().linkFailed()) << "case: " << c.name;
        // Giving up clears the count, so the next entry starts with the full budget.
        EXPECT_EQ(info.retryCount, 0) << "case: " << c.name;
        EXPECT_EQ(g_reports, (std::vector<Report>{{kHostHandle, 3, 9, 2}})) << "case: " << c.name;
        EXPECT_EQ(imageWord(50), 0x7777) << "case: " << c.name << ": the image keeps its last value";

        const Exchange next = exchange();
        EXPECT_EQ(next.label, "O2") << "case: " << c.name << ": the given-up entry left its list";
        EXPECT_EQ(next.result, 1) << "case: " << c.name;
        // The first good reply clears the link failure that giving up had set.
        EXPECT_FALSE(inside().linkFailed()) << "case: " << c.name;
        EXPECT_EQ(imageWord(60), 0x2222) << "case: " << c.name;
        EXPECT_TRUE(inside().onceReadList().isEmpty()) << "case: " << c.name;
    }
}

TEST_F(Polling, FailedRepliesWithinTheBudgetChangeOnlyTheCycleAndRetryCounters)
{
    driver->addListReadVar(variable("R1", 10, -1));
    driver->addListReadVar(variable("R2", 11, -1));
    // The cycle is marked done and a scan count planted beforehand, so that the failed reply has
    // something to undo.
    info.cycleDone = 1;
    info.framesTotal = 1;
    inside().scanCount() = 2;
    plc->misbehave(FakePlc::Fault::Silent);

    ASSERT_EQ(exchange().result, 0);
    EXPECT_EQ(info.cycleDone, 0);
    EXPECT_EQ(inside().scanCount(), 0);
    EXPECT_EQ(info.retryCount, 1);
    EXPECT_EQ(info.framesDone, 0);
    EXPECT_FALSE(inside().linkFailed());
    // The frame stays queued for the next call, and its entry stays at the head of the read list
    // until the frame is finished.
    EXPECT_EQ(inside().sendQueue().size(), 1);
    EXPECT_EQ(inside().readList().first().auxText, QString::fromLatin1("R1")) << "not rotated yet";
}

// With a limit of 1, A's failure raises the count to 1 and A's good reply does not lower it. B's
// first failure makes it 2, which passes the limit, so B is given up without a retry and the count
// returns to 0.
TEST_F(Polling, TheRetryBudgetIsSharedByAllFrames)
{
    info.retryLimit = 1;
    inside().onceReadList().append(variable("A", 10, 1));
    inside().onceReadList().append(variable("B", 11, 2));

    plc->misbehave(FakePlc::Fault::Silent);
    EXPECT_EQ(exchange().result, 0);
    EXPECT_EQ(exchange().result, 1) << "A answered at last";
    EXPECT_EQ(info.retryCount, 1) << "a good reply keeps the count";
    plc->misbehave(FakePlc::Fault::Silent);
    const Exchange b = exchange();
    EXPECT_EQ(b.label, "B");
    EXPECT_EQ(b.result, 42) << "the second failure passes the limit";
    EXPECT_EQ(info.retryCount, 0);
    EXPECT_EQ(g_reports, (std::vector<Report>{{kHostHandle, 1, 1, 1}, {kHostHandle, 1, 2, 2}}));
}

TEST_F(Polling, AGivenUpWriteIsDroppedAndAGivenUpReadRotates)
{
    // A limit of 0 gives a frame up at its first failure, so each exchange below finishes one
    // entry.
    info.retryLimit = 0;
    driver->addListWriteVar(wordWrite("W1", 100, 1, 0x1234));
    driver->addListReadVar(variable("R1", 10, -1));
    driver->addListReadVar(variable("R2", 11, -1));

    // One silence is for the write and one for R1; the exchanges after these are answered.
    plc->misbehave(FakePlc::Fault::Silent, 2);
    EXPECT_EQ(exchange().result, 42);
    EXPECT_EQ(g_reports, (std::vector<Report>{{kHostHandle, 1, 1, 2}}));
    EXPECT_TRUE(inside().writeList().isEmpty());
    EXPECT_EQ(exchange().result, 42);
    // blocksText writes area and address, +count and @station. R1 at V10 has moved behind R2
    // although it failed, so a dead address cannot hold up the rest of the list.
    EXPECT_EQ(blocksText(inside().readList()), "V11+1@1 V10+1@1");
    EXPECT_EQ(g_reports.size(), 1u) << "cyclic reads are not reported";
    EXPECT_EQ(sequence(3), "R2 R1 R2") << "the write is not tried again";
    EXPECT_EQ(plc->word("V", 100), 0);
}

// One report per key, given up when any piece was: a variable of which a
// piece never reached the PLC is not reported done.
TEST_F(Polling, PiecesOfOneVariableAreReportedOnceGivenUpIfAnyPieceWas)
{
    struct Case {
        const char* name;
        bool fails[3];
        int status;
    };
    // The three writes share category 5 and item 9, which form the key a report is made for. A
    // failure in any position must still be remembered when the last piece leaves the list.
    const Case cases[] = {
        {"all pieces answered", {false, false, false}, 1},
        {"the last piece given up", {false, false, true}, 2},
        {"the first piece given up, the others answered", {true, false, false}, 2},
        {"the middle piece given up", {false, true, false}, 2},
    };
    for (const Case& c : cases) {
        reset();
        info.retryLimit = 0;
        for (int i = 0; i < 3; ++i)
            driver->addListWriteVar(wordWrite("P", 100 + i, 9, static_cast<quint16>(i + 1), 5));
        for (int i = 0; i < 3; ++i) {
            if (c.fails[i])
                plc->misbehave(FakePlc::Fault::Silent);
            exchange();
            // No report may come while other pieces of the key still wait, not even after one of
            // them was given up.
            EXPECT_EQ(g_reports.size(), i < 2 ? 0u : 1u) << "case: " << c.name << ", piece " << i;
        }
        EXPECT_EQ(g_reports, (std::vector<Report>{{kHostHandle, 5, 9, c.status}})) << "case: " << c.name;

        // The key's next write starts afresh.
        driver->addListWriteVar(wordWrite("P", 100, 9, 7, 5));
        exchange();
        ASSERT_EQ(g_reports.size(), 2u) << "case: " << c.name;
        // Status 1 here proves that the mark of a given-up piece was dropped with the report and
        // does not taint later writes of the key.
        EXPECT_EQ(g_reports.back().status, 1) << "case: " << c.name;
    }
}

TEST_F(Polling, AOneShotReadWithAPieceGivenUpIsReportedGivenUp)
{
    info.retryLimit = 0;
    VarInfo read = variable("O", 0, 4, 3);
    read.count = 40; // three pieces of at most 16 words
    // The block size of 16 set in reset() splits the 40 words into 16, 16 and 8.
    ASSERT_EQ(driver->addListOnceReadVar(read), 3);
    // With no retries allowed, the first piece is given up at once; the other two succeed, yet the
    // report has status 2.
    plc->misbehave(FakePlc::Fault::BadCrc);
    for (int i = 0; i < 3; ++i)
        exchange();
    EXPECT_EQ(g_reports, (std::vector<Report>{{kHostHandle, 3, 4, 2}}));
    EXPECT_TRUE(inside().onceReadKeysGivenUp().isEmpty()) << "nothing kept once the key is reported";
}

// The cycle is done when the run of good replies is longer than the read list. With three reads
// the fourth good reply in a row completes it: two good ones, a failure back to 0, then 1, 2, 3,
// and the next sets cycleDone and clears the count. Replies to writes count as well, so a finished
// cycle does not prove that each read was served.
TEST_F(Polling, CycleIsDoneAfterMoreGoodRepliesInARowThanTheReadListHolds)
{
    for (int i = 0; i < 3; ++i)
        driver->addListReadVar(variable("R", 10 + i, -1));
    driver->addListWriteVar(wordWrite("W", 100, 1, 5));
    info.cycleDone = 0;

    EXPECT_EQ(exchange().result, 1) << "a write's good reply counts too";
    exchange();
    plc->misbehave(FakePlc::Fault::BadCrc);
    EXPECT_EQ(exchange().result, 0);
    EXPECT_EQ(inside().scanCount(), 0) << "a failed reply starts the count again";
    for (int good = 1; good <= 3; ++good) {
        exchange();
        EXPECT_EQ(info.cycleDone, 0) << good << " good replies";
        EXPECT_EQ(inside().scanCount(), good);
    }
    exchange();
    EXPECT_EQ(info.cycleDone, 1) << "the fourth good reply";
    EXPECT_EQ(inside().scanCount(), 0);
    exchange();
    EXPECT_EQ(inside().scanCount(), 0) << "no counting while the cycle is done";
    EXPECT_EQ(info.cycleDone, 1);
}

TEST_F(Polling, ABroadcastWriteNeedsNoReply)
{
    VarInfo write = wordWrite("B", 100, 3, 0x4321);
    // Station 0 addresses all stations at once, and in Modbus none of them answers such a request.
    write.station = 0;
    driver->addListWriteVar(write);
    RequestFrame* frame = driver->comCommunication();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->replyLength, 0);
    EXPECT_TRUE(plc->answer(frame->requestBytes).isEmpty());
    // The same empty reply would be a failure for an addressed station. Here the expected length
    // is 0, so it completes the write, which is counted and reported like any other.
    EXPECT_EQ(driver->dataCom(QByteArray()), 1);
    EXPECT_EQ(info.framesDone, 1);
    EXPECT_EQ(info.framesTotal, 1);
    EXPECT_EQ(plc->word("V", 100), 0x4321);
    EXPECT_EQ(g_reports, (std::vector<Report>{{kHostHandle, 1, 3, 1}}));
    EXPECT_TRUE(inside().writeList().isEmpty());
}

// The image takes a written value as soon as the request is built, so the host reads its own write
// back without waiting for the reply. After a link failure this early copy is left out, while the
// frame itself still goes to the PLC.
TEST_F(Polling, AWriteIsMirroredIntoTheImageWhenBuiltUnlessTheLinkFailed)
{
    driver->addListWriteVar(wordWrite("W1", 100, 1, 0x1234));
    ASSERT_NE(driver->comCommunication(), nullptr);
    EXPECT_EQ(imageWord(100), 0x1234) << "before the PLC answered";
    driver->dataCom(plc->answer(inside().sendQueue().first().requestBytes));

    // The flag is set by hand, without a failed exchange, and the good reply to the second write
    // clears it.
    inside().linkFailed() = true;
    driver->addListWriteVar(wordWrite("W2", 101, 2, 0x5678));
    ASSERT_NE(driver->comCommunication(), nullptr);
    EXPECT_EQ(imageWord(101), 0);
    EXPECT_EQ(driver->dataCom(plc->answer(inside().sendQueue().first().requestBytes)), 1);
    EXPECT_EQ(plc->word("V", 101), 0x5678);
    EXPECT_FALSE(inside().linkFailed());
}

TEST_F(Polling, GoodReadsLandInTheImageOrPerStation)
{
    for (bool multiStation : {false, true}) {
        // A new driver for each mode keeps values from the first round out of the second. The mode
        // is set in the ComInfo before it is lent.
        driver = std::make_unique<Tovrena_QX_Series>();
        info.multiStation = multiStation ? 1 : 0;
        driver->setComInfo(&info);
        // A PLC of its own answers as station 3, because the one in the fixture was made for
        // station 1.
        FakePlc station3(3);
        station3.setWord("V", 10, 0x0102);
        station3.setWord("V", 11, 0x0304);
        station3.setBit("M", 17, true);
        station3.setBit("M", 23, true);
        VarInfo words = variable("R1", 10, -1);
        words.station = 3;
        words.count = 2;
        VarInfo bits = words;
        bits.areaName = QString::fromLatin1("M");
        bits.startAddress = 16;
        // Bit areas are counted in bytes here: a count of 1 from M16 covers the eight bits M16 to
        // M23.
        bits.count = 1;
        driver->addListReadVar(words);
        driver->addListReadVar(bits);
        for (int i = 0; i < 2; ++i) {
            RequestFrame* frame = driver->comCommunication();
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(driver->dataCom(station3.answer(frame->requestBytes)), 1);
        }
        QByteArray values;
        ASSERT_EQ(driver->getRegisterData(QString::fromLatin1("V"), 10, 3, values, 2), 1);
        // Words come back low byte first, so 0x0102 and 0x0304 read as 02 01 04 03.
        EXPECT_EQ(hex(values), "02 01 04 03") << "multiStation " << multiStation;
        ASSERT_EQ(driver->getRegisterData(QString::fromLatin1("M"), 16, 3, values, 8), 1);
        // Bits come back as one byte each: M17 is the second of the eight and M23 the last.
        EXPECT_EQ(hex(values), "00 01 00 00 00 00 00 01") << "multiStation " << multiStation;
        // The separate values per station are filled only in multi-station mode, though
        // getRegisterData gives the same answer in both.
        EXPECT_EQ(inside().stationValues().size(), multiStation ? 3 : 0);
    }
}

TEST_F(Polling, AReadListRebuiltWhileItsFrameIsOnTheLine)
{
    plc->setWord("V", 10, 0xAAAA);
    plc->setWord("V", 11, 0xBBBB);
    ASSERT_EQ(driver->reCreatReadVarList(addrList({{"V", 10, 2}})), 1);
    RequestFrame* frame = driver->comCommunication();
    ASSERT_NE(frame, nullptr);
    // A copy of the request is kept, so the answer below does not depend on the frame after the
    // list is rebuilt.
    const QByteArray request = frame->requestBytes;

    ASSERT_EQ(driver->reCreatReadVarList(addrList({{"V", 20, 1}, {"X", 0, 8}})), 2);
    // The 8 bits from X0 become a single block of one byte, and it stands ahead of V20 although it
    // was given second.
    EXPECT_EQ(blocksText(inside().readList()), "X0+1@1 V20+1@1");
    EXPECT_EQ(driver->dataCom(plc->answer(request)), 1);
    EXPECT_EQ(imageWord(10), 0xAAAA) << "the reply is still decoded";
    EXPECT_EQ(imageWord(11), 0xBBBB);
    // Finishing the old frame moves the present head, X0, to the end, even though that frame was
    // built for V10 of the replaced list.
    EXPECT_EQ(blocksText(inside().readList()), "V20+1@1 X0+1@1") << "the rebuilt list's head moved to its end";
}

// Entries the builders make no frame for: ComCommunication returns null and
// completes them in the same call, touching no counter.
TEST_F(Polling, EntriesWithoutAFrameLeaveTheirListAtOnce)
{
    enum List { Write, OnceRead, Read };
    struct Case {
        const char* name;
        List list;
        const char* area;
        int count;
        int status; // 0: no report
        bool local; // the value 1 is in the image at address 0
    };
    const Case cases[] = {
        {"write to X: done, its value local", Write, "X", 1, 1, true},
        {"write to AI: done, its value local", Write, "AI", 1, 1, true},
        {"write to an unknown area: given up", Write, "Q", 1, 2, false},
        {"write to a lower-case area: given up", Write, "v", 1, 2, false},
        {"word write of a negative count: given up", Write, "V", -1, 2, false},
        {"word write beyond a quantity field: given up", Write, "V", 65536, 2, false},
        {"word write past function 16's 123 words: given up", Write, "V", 124, 2, false},
        {"one-shot read of an unknown area: given up", OnceRead, "Q", 1, 2, false},
        {"one-shot read past function 3's 125 words: given up", OnceRead, "V", 126, 2, false},
        {"read of an unknown area: to the end of its list", Read, "Q", 1, 0, false},
        {"read past function 3's 125 words: to the end of its list", Read, "V", 126, 0, false},
        {"read past function 1's 250 bytes: to the end of its list", Read, "M", 251, 0, false},
    };
    for (const Case& c : cases) {
        reset();
        // The counters get non-zero values that differ from what an exchange would leave, so a
        // change to one of them is noticed.
        info.retryCount = 1;
        info.framesTotal = 7;
        info.framesDone = 3;
        info.cycleDone = 0;
        inside().scanCount() = 1;
        VarInfo entry = c.list == Write ? wordWrite("E", 0, 7, 0x0001, 4) : variable("E", 0, 7, 4);
        entry.areaName = QString::fromLatin1(c.area);
        entry.count = c.count;
        VarInfo next = c.list == Write ? wordWrite("N", 30, 8, 0x0203) : variable("N", 30, 8);
        // The entries are appended to the lists directly, since the driver's add functions may
        // split a large count into blocks, and the oversized counts of the table have to reach the
        // frame builder whole.
        QList<VarInfo>& list = c.list == Write ? inside().writeList()
                                               : c.list == OnceRead ? inside().onceReadList() : inside().readList();
        list.append(entry);
        list.append(next);

        EXPECT_EQ(driver->comCommunication(), nullptr) << "case: " << c.name;
        const std::vector<Report> expected =
            c.status ? std::vector<Report>{{kHostHandle, 4, 7, c.status}} : std::vector<Report>{};
        EXPECT_EQ(g_reports, expected) << "case: " << c.name;
        // A cyclic read stays in its list and moves behind N, so both entries remain; writes and
        // one-shot reads are removed.
        EXPECT_EQ(list.size(), c.list == Read ? 2 : 1) << "case: " << c.name;
        EXPECT_EQ(list.first().auxText, QString::fromLatin1("N")) << "case: " << c.name;
        EXPECT_EQ(info.retryCount, 1) << "case: " << c.name;
        EXPECT_EQ(info.framesTotal, 7) << "case: " << c.name;
        EXPECT_EQ(info.framesDone, 3) << "case: " << c.name;
        EXPECT_EQ(info.cycleDone, 0) << "case: " << c.name;
        EXPECT_EQ(inside().scanCount(), 1) << "case: " << c.name;
        // Giving up an entry that was not sent says nothing about the line, so it must not count
        // as a link failure.
        EXPECT_FALSE(inside().linkFailed()) << "case: " << c.name;
        if (c.local) {
            QByteArray value;
            driver->getRegisterData(QString::fromLatin1(c.area), 0, 1, value, 1);
            EXPECT_EQ(value.at(0), 1) << "case: " << c.name;
        }

        const Exchange following = exchange();
        EXPECT_EQ(following.label, "N") << "case: " << c.name << ": the entry behind is not held back";
        EXPECT_EQ(following.result, 1) << "case: " << c.name;
    }
}

// Both writes carry category 2 and item 9 but go to different areas. The one to AI needs no frame
// and finishes within comCommunication; its report still waits for the write to V, the last piece
// of the key.
TEST_F(Polling, AWriteWithoutAFrameIsReportedOnlyWithItsLastPiece)
{
    VarInfo local = wordWrite("L", 3, 9, 0x00AA, 2);
    local.areaName = QString::fromLatin1("AI");
    driver->addListWriteVar(local);
    driver->addListWriteVar(wordWrite("P", 100, 9, 0x00BB, 2));

    EXPECT_EQ(driver->comCommunication(), nullptr);
    EXPECT_TRUE(g_reports.empty()) << "another piece of the key waits";
    EXPECT_EQ(inside().registerImage().word(*qx::findArea("AI"), 3), 0xAA) << "the value went into the image";
    EXPECT_EQ(exchange().result, 1);
    EXPECT_EQ(g_reports, (std::vector<Report>{{kHostHandle, 2, 9, 1}}));
}

TEST_F(Polling, AShortWriteIsSentWithZeros)
{
    plc->setWord("V", 101, 0xFFFF);
    VarInfo write = wordWrite("S", 100, 1, 0x0034);
    write.count = 2;
    // One byte for two words: the missing three are sent as zeros, so V100 becomes 0x0034 and V101
    // changes from 0xFFFF to 0.
    write.data = QByteArray(1, '\x34');
    driver->addListWriteVar(write);
    const Exchange e = exchange();
    EXPECT_EQ(e.result, 1);
    // Two words go out with function 16: 7 bytes of head, 4 of data and 2 of CRC make 13.
    EXPECT_EQ(e.request.size(), 13);
    EXPECT_EQ(plc->word("V", 100), 0x0034);
    EXPECT_EQ(plc->word("V", 101), 0);
}

TEST(PollingMisuse, NoComInfoOrNoFrameChangesNothing)
{
    auto driver = std::make_unique<Tovrena_QX_Series>();
    driver->addListReadVar(variable("R", 10, -1));
    // Without a ComInfo there is no frame even though a read is waiting, and the read stays listed
    // for later.
    EXPECT_EQ(driver->comCommunication(), nullptr) << "no ComInfo lent yet";
    EXPECT_EQ(driver->dataCom(QByteArray()), 0);
    EXPECT_EQ(testAccess(*driver).currentSource(), SourceNone);

    ComInfo info{};
    info.retryLimit = 5;
    // The counters are planted below their limits so that a reply handled by mistake would show: a
    // failure would raise retryCount to 3, a success would raise framesDone.
    info.retryCount = 2;
    info.cycleDone = 1;
    info.framesTotal = 1;
    info.framesDone = 1;
    driver->setComInfo(&info);
    testAccess(*driver).scanCount() = 0;
    g_reports.clear();
    driver->registerCallback(recordReport, 0);
    // A well-formed answer to a one-word read, carrying the value 10. It is refused because no
    // request is outstanding, and the image word checked at the end stays 0.
    EXPECT_EQ(driver->dataCom(qxtest::withCrc(QByteArray::fromHex("010302000A"))), 0) << "no frame was handed out";
    EXPECT_EQ(driver->dataCom(QByteArray()), 0);
    EXPECT_EQ(info.retryCount, 2);
    EXPECT_EQ(info.cycleDone, 1);
    EXPECT_EQ(info.framesDone, 1);
    EXPECT_EQ(testAccess(*driver).scanCount(), 0);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(testAccess(*driver).readList().size(), 1);
    EXPECT_EQ(testAccess(*driver).registerImage().word(*qx::findArea("V"), 10), 0);
}

} // namespace
