// The polling cycle under load from several host threads at once: one thread
// drives ComCommunication/DataCom against fake PLCs while worker threads
// write values, file keyed writes and one-shot reads, read values and rebuild
// the read list at random, bad arguments included. Built with ThreadSanitizer
// this finds data races; in every build it checks that no deadlock occurs
// (the watchdog), that every keyed entry is reported exactly once, that on a
// clean line every write reaches the PLC exactly once and the last write to
// each element wins, and that after the lists drain and one full read cycle
// the local copy equals the PLCs' memory.
//
// QX_STRESS_EXCHANGES sets the exchanges of the loaded phase (default
// 100000), QX_STRESS_SEED the first random seed.
#include "StressRun.h"

#include "driver/HostFields.h"
#include "modbus/ReplyCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace qxstress {

namespace {

Rig* g_rig = nullptr; // the HostCallback has no context argument of its own

} // namespace

Rig::Rig(const StressCase& c) : case_(c), exchanges_(envNumber("QX_STRESS_EXCHANGES", 100000))
{
    info_.blockSize = kBlockSize;
    info_.defaultStation = 1;
    info_.retryLimit = kRetryLimit;
    info_.multiStation = c.multiStation ? 1 : 0;
    info_.runMode = 2;
    info_.hostHandle = kHostHandle;
    driver.setComInfo(&info_);
    driver.registerCallback(&Rig::onReport, 0);
    g_rig = this;
}

Rig::~Rig() { g_rig = nullptr; }

void Rig::onReport(int hostHandle, int category, int itemId, int status)
{
    Rig& rig = *g_rig;
    if (hostHandle != kHostHandle)
        rig.ledger.fault("report with host handle " + std::to_string(hostHandle));
    if (std::this_thread::get_id() != rig.pollerId_)
        rig.ledger.fault("report outside the polling thread");
    rig.ledger.report(category, itemId, status);
}

QList<AddrInfo> Rig::fullPlan() const
{
    QList<AddrInfo> plan;
    for (int station : stations()) {
        for (const RegisterArea& area : qx::kRegisterAreas) {
            for (int w = 0; w < kWorkers; ++w) {
                AddrInfo var;
                var.areaName = QString::fromLatin1(area.name);
                var.station = static_cast<quint8>(station);
                var.startAddress = w * ownLength(area);
                var.count = ownLength(area);
                plan.append(var);
            }
        }
    }
    return plan;
}

bool Rig::roomInLists()
{
    const DriverTestAccess inside = testAccess(driver);
    qx::MutexLocker lock(inside.listMutex());
    return inside.writeList().size() < kListHighWater && inside.onceReadList().size() < kListHighWater;
}

// One exchange as the host makes it; false when there was nothing to send.
bool Rig::exchange(bool faults)
{
    watchdog.beat(pollerSlot_);
    RequestFrame* frame = driver.comCommunication();
    if (!frame) {
        ++figures.nullFrames;
        return false;
    }
    // The frame is the driver's until DataCom: keep what is needed after it.
    const QByteArray request = frame->requestBytes.left(frame->requestLength);
    const int replyLength = frame->replyLength;
    const VarInfo served = frame->varInfo;

    LineFault fault = LineFault::None;
    if (faults && random_() % 25 == 0)
        fault = static_cast<LineFault>(1 + random_() % (kLineFaultKinds - 1));
    if (fault != LineFault::None && request.size() > 0 && request[0] == 0)
        fault = LineFault::None; // nothing comes back from a broadcast to damage
    ++figures.faults[static_cast<std::size_t>(fault)];
    bool applied = false;
    const QByteArray reply = line.carry(request, fault, applied);
    if (served.access == 1 && served.itemId > 0)
        ledger.served(served.itemId, request, applied);

    const int result = driver.dataCom(reply);
    ++figures.exchanges;
    const int base = expectedCodeBase(reply, replyLength);
    const int code = base == 1 ? 1 : base + qx::categoryOffset(served.category);
    if (result == 1 && base == 1)
        ++figures.good;
    else if (result == 0 && base != 1)
        ++figures.retries;
    else if (result == code && base != 1)
        ++figures.giveUps;
    else
        ledger.fault("DataCom returned " + std::to_string(result) + " for a reply worth " + std::to_string(code)
                     + ": " + reply.toHex(' ').toStdString());
    if (!noisy() && base != 1)
        ledger.fault("a clean line brought back a failed reply: " + reply.toHex(' ').toStdString());
    return true;
}

void Rig::drain()
{
    const long limit = figures.exchanges + kDrainLimit;
    for (;;) {
        {
            const DriverTestAccess inside = testAccess(driver);
            qx::MutexLocker lock(inside.listMutex());
            if (inside.writeList().isEmpty() && inside.onceReadList().isEmpty() && inside.sendQueue().isEmpty())
                return;
        }
        if (figures.exchanges > limit) {
            ledger.fault("the write and one-shot lists did not drain");
            return;
        }
        exchange(noisy());
    }
}

// One full read cycle over the whole plan on a clean line.
void Rig::settle()
{
    const int blocks = driver.reCreatReadVarList(fullPlan());
    const long limit = figures.exchanges + 2L * blocks + 2;
    while (qx::loadShared(info_.cycleDone) == 0 && figures.exchanges <= limit)
        exchange(false);
    if (qx::loadShared(info_.cycleDone) == 0)
        ledger.fault("no full read cycle within " + std::to_string(2 * blocks + 2) + " clean exchanges");
}

void Rig::poll()
{
    pollerId_ = std::this_thread::get_id();
    driver.reCreatReadVarList(fullPlan());
    while (figures.exchanges < exchanges_) {
        if (!exchange(noisy()))
            std::this_thread::yield();
    }
    stopWorkers.store(true);
    while (!workersStopped_.load())
        exchange(noisy());
    drain();
    settle();
    watchdog.finish(pollerSlot_);
}

void Rig::run()
{
    static const char* const kWorkerNames[kWorkers] = {"worker 1", "worker 2", "worker 3", "worker 4"};
    std::vector<std::unique_ptr<Worker>> workers;
    const unsigned seed = static_cast<unsigned>(envNumber("QX_STRESS_SEED", 7));
    pollerSlot_ = watchdog.enroll("polling");
    for (int w = 0; w < kWorkers; ++w)
        workers.push_back(std::make_unique<Worker>(*this, w, seed + 1 + static_cast<unsigned>(w),
                                                   watchdog.enroll(kWorkerNames[w])));
    watchdog.start();
    std::thread poller([this] { poll(); });
    std::vector<std::thread> threads;
    for (auto& worker : workers)
        threads.emplace_back([&worker] { worker->run(); });
    for (std::thread& thread : threads)
        thread.join();
    workersStopped_.store(true);
    poller.join();
    watchdog.stop();

    compareWithPlcs();
    for (const auto& worker : workers)
        checkLastWrites(*worker);
}

// Every element the plan covers, local copy against the PLC.
void Rig::compareWithPlcs()
{
    int mismatches = 0;
    for (int station : stations()) {
        qxtest::FakePlc& plc = *line.plc(station);
        for (const RegisterArea& area : qx::kRegisterAreas) {
            QByteArray local;
            driver.getRegisterData(QString::fromLatin1(area.name), 0, station, local, planLength(area));
            for (int a = 0; a < planLength(area); ++a) {
                const int mine = area.isBit() ? local[a]
                                              : static_cast<quint8>(local[2 * a]) | static_cast<quint8>(local[2 * a + 1]) << 8;
                const int theirs = area.isBit() ? plc.bit(area, a) : plc.word(area, a);
                if (mine != theirs && ++mismatches <= 10)
                    ADD_FAILURE() << case_.name << ": station " << station << " " << area.name << a << " reads "
                                  << mine << ", the PLC holds " << theirs;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "elements whose local copy differs from the PLC";
}

void Rig::checkLastWrites(const Worker& worker)
{
    int lost = 0;
    for (const auto& [element, value] : worker.lastWritten) {
        const RegisterArea& area = qx::kRegisterAreas[static_cast<std::size_t>(element.first)];
        const int held = area.isBit() ? line.plc(1)->bit(area, element.second) : line.plc(1)->word(area, element.second);
        if (held != value && ++lost <= 10)
            ADD_FAILURE() << "last write to " << area.name << element.second << " was " << value << ", the PLC holds "
                          << held;
    }
    EXPECT_EQ(lost, 0) << "elements whose last write did not win";
}

class PollingStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(PollingStress, HoldsUnderConcurrentHostCalls)
{
    const StressCase& c = GetParam();
    const auto started = std::chrono::steady_clock::now();
    Rig rig(c);
    rig.run();

    const std::vector<std::string> problems = rig.ledger.verdict(!c.noisy, kRetryLimit);
    for (std::size_t i = 0; i < problems.size() && i < 20; ++i)
        ADD_FAILURE() << c.name << ": " << problems[i];
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems in all";
    const Figures& f = rig.figures;
    EXPECT_GE(f.exchanges, envNumber("QX_STRESS_EXCHANGES", 100000));
    if (c.noisy) {
        EXPECT_GT(f.retries, 0);
        EXPECT_GT(f.giveUps, 0);
    }

    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("stress %s: %ld exchanges in %.1f s (%ld good, %ld retried, %ld given up, %ld null frames)\n",
                c.name, f.exchanges, seconds, f.good, f.retries, f.giveUps, f.nullFrames);
    std::printf("  faults:");
    for (int k = 1; k < kLineFaultKinds; ++k)
        std::printf(" %s %ld,", lineFaultName(static_cast<LineFault>(k)), f.faults[static_cast<std::size_t>(k)]);
    std::printf("\n  keyed writes %d, one-shot reads %d, reports %d keyed (%d given up) and %d unkeyed\n",
                rig.ledger.filings(true), rig.ledger.filings(false), rig.ledger.keyedReports(), rig.ledger.givenUp(),
                rig.ledger.unkeyedReports());
    std::printf("  SetRegisterData %ld, GetRegisterData %ld, rebuilds %ld, refused calls %ld\n", f.valueWrites.load(),
                f.valueReads.load(), f.rebuilds.load(), f.badCalls.load());
}

INSTANTIATE_TEST_SUITE_P(Lines, PollingStress,
                         ::testing::Values(StressCase{"clean_line_one_station", false, false},
                                           StressCase{"noisy_line_two_stations", true, true}),
                         [](const ::testing::TestParamInfo<StressCase>& param) { return std::string(param.param.name); });

} // namespace qxstress
