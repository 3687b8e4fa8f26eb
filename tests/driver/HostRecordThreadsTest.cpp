// A host thread that goes on using its own records after filing them, while
// the polling thread serves and removes the entries: the host reassigns and
// destroys each record's texts and value bytes as soon as it sees the entry
// reported and the exchange finished. The host learns that through relaxed
// counters, which order nothing, as a host that polls a status flag would:
// so nothing but the driver's own copies keeps the host's data blocks apart
// from what the polling thread read under its locks. Under ThreadSanitizer a
// block shared between the two shows as a race on its free.
#include "FakePlc.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

constexpr int kHostHandle = 77;
constexpr int kRounds = 300;

// What the polling thread has done, read by the host without any ordering.
std::atomic<long> g_reports{0};
std::atomic<long> g_exchanges{0};

void countReport(int, int, int, int) { g_reports.fetch_add(1, std::memory_order_relaxed); }

class HostRecords {
public:
    HostRecords()
    {
        info_.blockSize = 16;
        info_.defaultStation = 1;
        info_.retryLimit = 3;
        info_.runMode = 2;
        info_.hostHandle = kHostHandle;
        driver.setComInfo(&info_);
        driver.registerCallback(&countReport, 0);
        // One cyclic read keeps the polling thread exchanging between filings.
        AddrInfo word;
        word.areaName = QString::fromLatin1("V");
        word.startAddress = 100;
        word.count = 1;
        driver.reCreatReadVarList(QList<AddrInfo>{word});
        poller_ = std::thread([this] { poll(); });
    }
    ~HostRecords()
    {
        stop_.store(true);
        poller_.join();
    }

    // Files with `file`, then waits until the polling thread has reported an
    // entry and finished one more exchange, without synchronising with it.
    void fileAndWaitServed(const std::function<void()>& file)
    {
        const long reportsBefore = g_reports.load(std::memory_order_relaxed);
        file();
        while (g_reports.load(std::memory_order_relaxed) == reportsBefore)
            std::this_thread::yield();
        const long at = g_exchanges.load(std::memory_order_relaxed);
        while (g_exchanges.load(std::memory_order_relaxed) <= at)
            std::this_thread::yield();
    }

    Tovrena_QX_Series driver;

private:
    void poll()
    {
        while (!stop_.load()) {
            RequestFrame* frame = driver.comCommunication();
            if (!frame) {
                std::this_thread::yield();
                continue;
            }
            const QByteArray reply = plc_.answer(frame->requestBytes.left(frame->requestLength));
            driver.dataCom(reply);
            g_exchanges.fetch_add(1, std::memory_order_relaxed);
        }
    }

    ComInfo info_{};
    qxtest::FakePlc plc_;
    std::atomic<bool> stop_{false};
    std::thread poller_;
};

VarInfo keyedWord(int itemId, quint16 value)
{
    VarInfo var;
    var.category = 1;
    var.itemId = itemId;
    var.access = 1;
    var.areaName = QString::fromLatin1("V");
    var.auxText = QString::fromLatin1("host text");
    var.startAddress = 20;
    var.station = 1;
    var.count = 1;
    var.data = QByteArray(2, static_cast<char>(value));
    return var;
}

// What the host assigns to its records after each round. Copy assignments:
// they run inside QtCore, where the release of the old block is not seen by
// the race detector, as in a host's own code built against a distribution's
// Qt.
const QByteArray kOtherBytes(4, 'x');
const QString kOtherArea = QString::fromLatin1("M");
const QString kOtherText = QString::fromLatin1("other text");

// After each round the host's record is reassigned, then destroyed.
struct RecordCase {
    const char* name;
    void (*round)(HostRecords& rig, int round);
};

void writeRecord(HostRecords& rig, int round)
{
    VarInfo var = keyedWord(round + 1, static_cast<quint16>(round));
    rig.fileAndWaitServed([&] { rig.driver.addListWriteVar(var); });
    var.data = kOtherBytes;
    var.areaName = kOtherArea;
    var.auxText = kOtherText;
}

void onceReadRecord(HostRecords& rig, int round)
{
    VarInfo var = keyedWord(round + 1, 0);
    var.access = 0;
    var.data = QByteArray();
    rig.fileAndWaitServed([&] { rig.driver.addListOnceReadVar(var); });
    var.areaName = kOtherArea;
    var.auxText = kOtherText;
}

void valueWrite(HostRecords& rig, int round)
{
    QString area = QString::fromLatin1("V");
    QByteArray data(4, static_cast<char>(round));
    rig.fileAndWaitServed([&] { rig.driver.setRegisterData(area, 30, 1, data, 2); });
    data = kOtherBytes;
    area = kOtherArea;
}

class HostRecordThreads : public ::testing::TestWithParam<RecordCase> {};

TEST_P(HostRecordThreads, HostReusesItsRecordsWhileThePollingThreadServesThem)
{
    HostRecords rig;
    for (int round = 0; round < kRounds; ++round)
        GetParam().round(rig, round);
}

INSTANTIATE_TEST_SUITE_P(Records, HostRecordThreads,
                         ::testing::Values(RecordCase{"AddListWriteVar", &writeRecord},
                                           RecordCase{"AddListOnceReadVar", &onceReadRecord},
                                           RecordCase{"SetRegisterData", &valueWrite}),
                         [](const ::testing::TestParamInfo<RecordCase>& param) { return std::string(param.param.name); });

} // namespace
