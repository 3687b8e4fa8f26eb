// A host with two serial lines, as the host guide tells it to serve them: one
// driver per loaded library, so a second line gets a second copy of the
// library under another file name. Each line here has its own copy, its own
// ComInfo and its own PLC at station 1, and the copies must keep apart: their
// read lists, values, writes and reports, polled in turn or on two threads
// at once, and one copy unloaded while the other polls on.
#include "hostapi/DriverLibrary.h"

#include "FakePlc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using qx::host::DriverLibrary;

// The two copies, built beside this test (tests/guide/CMakeLists.txt).
QString lineDriver(int line)
{
    return QString::fromUtf8(line == 1 ? QX_LINE1_DRIVER : QX_LINE2_DRIVER);
}

struct Report {
    int hostHandle;
    int category;
    int itemId;
    int status;
};

// Both copies call the one callback; the hostHandle tells whose report it is.
std::mutex g_reportsMutex;
std::vector<Report> g_reports;
void onReport(int hostHandle, int category, int itemId, int status)
{
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    g_reports.push_back({hostHandle, category, itemId, status});
}
std::vector<int> reportHandles()
{
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    std::vector<int> handles;
    for (const Report& r : g_reports)
        handles.push_back(r.hostHandle);
    return handles;
}

AddrInfo variable(const char* area, int start, int count)
{
    AddrInfo var;
    var.areaName = QString::fromLatin1(area);
    var.startAddress = start;
    var.count = count;
    return var;
}

// One serial line: a copy of the driver, the host's record lent to it, and
// the PLC at the line's far end.
class Line {
public:
    Line(int number, const QString& driverFile)
    {
        QString error;
        library_ = DriverLibrary::load(driverFile, &error);
        if (!library_)
            throw std::runtime_error(error.toStdString());
        info_.blockSize = 16;
        info_.defaultStation = 1;
        info_.retryLimit = 2;
        info_.runMode = 2;
        info_.hostHandle = number;
        api().SetComInfo(&info_);
        api().RegistCallBackFuncIntf(&onReport, 0);
    }
    ~Line()
    {
        api().RegistCallBackFuncIntf(nullptr, 0);
        api().SetComInfo(nullptr);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    const qx::host::DriverApi& api() const { return library_->api(); }
    qxtest::FakePlc& plc() { return plc_; }
    const ComInfo& info() const { return info_; }

    // Polls until a cycle is done and no write waits, at most `limit`
    // exchanges; false when the limit was reached first or a reply failed.
    bool pollCycle(int limit = 200)
    {
        info_.cycleDone = 0;
        for (int i = 0; i < limit; ++i) {
            if (info_.cycleDone == 1 && api().AddListWriteVar(nullptr) == 0)
                return true;
            RequestFrame* frame = api().ComCommunication();
            if (!frame)
                continue;
            functions_.append(static_cast<quint8>(frame->requestBytes.at(1)));
            QByteArray reply = plc_.answer(frame->requestBytes.left(frame->requestLength));
            if (api().DataCom(reply) != QxSuccess)
                return false;
            info_.retryCount = 0;
        }
        return false;
    }

    // The cached words from `address` on, as numbers.
    std::vector<int> words(int address, int count) const
    {
        QByteArray bytes;
        api().GetRegisterData(QString::fromLatin1("V"), address, 1, bytes, count);
        std::vector<int> out;
        for (int i = 0; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<quint8>(bytes.at(i)) | static_cast<quint8>(bytes.at(i + 1)) << 8);
        return out;
    }

    // The function codes of the requests sent so far.
    const QList<int>& functions() const { return functions_; }

private:
    std::unique_ptr<DriverLibrary> library_;
    ComInfo info_{};
    qxtest::FakePlc plc_{1};
    QList<int> functions_;
};

class TwoLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports.clear();
        one = std::make_unique<Line>(1, lineDriver(1));
        two = std::make_unique<Line>(2, lineDriver(2));
        // Each PLC's own values at the same addresses, both at station 1.
        for (int i = 0; i < 4; ++i) {
            one->plc().setWord("V", i, static_cast<quint16>(0x1100 + i));
            two->plc().setWord("V", i, static_cast<quint16>(0x2200 + i));
        }
    }

    std::unique_ptr<Line> one;
    std::unique_ptr<Line> two;
};

TEST_F(TwoLines, EachCopyPlansAndReadsItsOwnLine)
{
    QList<AddrInfo> first;
    first << variable("V", 0, 4);
    QList<AddrInfo> second;
    second << variable("V", 0, 2) << variable("M", 0, 8);
    EXPECT_EQ(one->api().ReCreatReadVarList(&first), 1);
    EXPECT_EQ(two->api().ReCreatReadVarList(&second), 2) << "the second copy has a read list of its own";

    ASSERT_TRUE(one->pollCycle());
    EXPECT_EQ(one->words(0, 4), (std::vector<int>{0x1100, 0x1101, 0x1102, 0x1103}));
    EXPECT_EQ(two->words(0, 4), (std::vector<int>{0, 0, 0, 0})) << "line 2 has not been polled yet";
    ASSERT_TRUE(two->pollCycle());
    EXPECT_EQ(two->words(0, 4), (std::vector<int>{0x2200, 0x2201, 0, 0}));
    EXPECT_EQ(one->words(0, 4), (std::vector<int>{0x1100, 0x1101, 0x1102, 0x1103}));
    EXPECT_FALSE(one->functions().contains(1)) << "line 1 plans no bit read";
    EXPECT_TRUE(two->functions().contains(1));
}

TEST_F(TwoLines, AWriteGoesOutOnItsOwnLineAndIsReportedToItsOwnHost)
{
    QList<AddrInfo> vars;
    vars << variable("V", 0, 4);
    one->api().ReCreatReadVarList(&vars);
    two->api().ReCreatReadVarList(&vars);
    EXPECT_EQ(one->api().SetRegisterData(QString::fromLatin1("V"), 2, 1, QByteArray::fromHex("3412"), 1), 1);
    EXPECT_EQ(two->api().AddListWriteVar(nullptr), 0) << "the write waits in line 1's driver only";

    ASSERT_TRUE(two->pollCycle());
    ASSERT_TRUE(one->pollCycle());
    EXPECT_EQ(one->plc().word("V", 2), 0x1234);
    EXPECT_EQ(two->plc().word("V", 2), 0x2202);
    EXPECT_EQ(one->words(2, 1), std::vector<int>{0x1234});
    EXPECT_EQ(two->words(2, 1), std::vector<int>{0x2202});
    EXPECT_EQ(reportHandles(), std::vector<int>{1}) << "one report, with line 1's hostHandle";
    EXPECT_TRUE(one->functions().contains(6));
    EXPECT_FALSE(two->functions().contains(6));
}

TEST_F(TwoLines, TwoPollingThreadsAtOnce)
{
    QList<AddrInfo> vars;
    vars << variable("V", 0, 4) << variable("M", 0, 16);
    one->api().ReCreatReadVarList(&vars);
    two->api().ReCreatReadVarList(&vars);
    one->api().SetRegisterData(QString::fromLatin1("V"), 3, 1, QByteArray::fromHex("0111"), 1);
    two->api().SetRegisterData(QString::fromLatin1("V"), 3, 1, QByteArray::fromHex("0222"), 1);
    bool firstPolled = false;
    bool secondPolled = false;
    std::thread first([&] {
        for (int round = 0; round < 20; ++round)
            firstPolled = one->pollCycle();
    });
    std::thread second([&] {
        for (int round = 0; round < 20; ++round)
            secondPolled = two->pollCycle();
    });
    first.join();
    second.join();
    ASSERT_TRUE(firstPolled);
    ASSERT_TRUE(secondPolled);
    EXPECT_EQ(one->words(0, 4), (std::vector<int>{0x1100, 0x1101, 0x1102, 0x1101}));
    EXPECT_EQ(two->words(0, 4), (std::vector<int>{0x2200, 0x2201, 0x2202, 0x2202}));
    std::vector<int> handles = reportHandles();
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(handles, (std::vector<int>{1, 2}));
}

TEST_F(TwoLines, UnloadingOneCopyLeavesTheOtherPolling)
{
    QList<AddrInfo> vars;
    vars << variable("V", 0, 4);
    one->api().ReCreatReadVarList(&vars);
    two->api().ReCreatReadVarList(&vars);
    ASSERT_TRUE(one->pollCycle());
    ASSERT_TRUE(two->pollCycle());

    one.reset();
    two->plc().setWord("V", 0, 0x2999);
    ASSERT_TRUE(two->pollCycle());
    EXPECT_EQ(two->words(0, 1), std::vector<int>{0x2999});

    // Loaded again, line 1's copy starts from nothing; line 2's keeps all.
    one = std::make_unique<Line>(1, lineDriver(1));
    EXPECT_EQ(one->words(0, 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(one->api().ComCommunication(), nullptr) << "no read list: it went with the unloaded copy";
    EXPECT_EQ(two->words(0, 4), (std::vector<int>{0x2999, 0x2201, 0x2202, 0x2203}));
}

TEST_F(TwoLines, TheSameFileLoadedTwiceIsOneDriver)
{
    QString error;
    std::unique_ptr<DriverLibrary> again = DriverLibrary::load(lineDriver(1), &error);
    ASSERT_TRUE(again) << error.toStdString();
    one->api().SetRegisterData(QString::fromLatin1("V"), 0, 1, QByteArray::fromHex("0100"), 1);
    EXPECT_EQ(again->api().AddListWriteVar(nullptr), 1) << "the second load sees the first one's write";
    EXPECT_EQ(two->api().AddListWriteVar(nullptr), 0);
}

} // namespace
