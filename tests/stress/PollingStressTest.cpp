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
#include "StressRig.h"

#include "driver/Driver.h"
#include "driver/HostFields.h"
#include "modbus/ReplyCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

namespace {

using qx::RegisterArea;
using qxstress::LineFault;

constexpr int kWorkers = 4;
constexpr int kBlockSize = 8;
constexpr int kRetryLimit = 3;
constexpr int kHostHandle = 0x5157;
// Each worker writes only inside its own range of every area, so that the
// last value it filed for an element is the one the PLC must hold.
constexpr int kOwnBits = 32;
constexpr int kOwnWords = 16;
// The lists stay below this, so that no filing is refused for a full list.
constexpr int kListHighWater = 300;
// Extra exchanges allowed to empty the lists once the workers have stopped.
constexpr long kDrainLimit = 200000;

int ownLength(const RegisterArea& area) { return area.isBit() ? kOwnBits : kOwnWords; }
int elementWidth(const RegisterArea& area) { return area.isBit() ? 1 : 2; }

long envNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

struct StressCase {
    const char* name;
    bool multiStation;
    bool noisy; // faults on about one exchange in 25, and stations without a PLC
};

class Rig;
class Worker;
Rig* g_rig = nullptr; // the HostCallback has no context argument of its own

// The figures of one run, printed at its end.
struct Figures {
    long exchanges = 0;
    long nullFrames = 0;
    long good = 0;
    long retries = 0;
    long giveUps = 0;
    std::array<long, qxstress::kLineFaultKinds> faults{};
    std::atomic<long> valueWrites{0};
    std::atomic<long> valueReads{0};
    std::atomic<long> rebuilds{0};
    std::atomic<long> badCalls{0};
};

class Rig {
public:
    explicit Rig(const StressCase& c) : case_(c), exchanges_(envNumber("QX_STRESS_EXCHANGES", 100000))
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
    ~Rig() { g_rig = nullptr; }

    void run();
    void compareWithPlcs();
    void checkLastWrites(const Worker& worker);

    // The variables the read list is built from: every worker's range of
    // every area, for each station polled.
    QList<AddrInfo> fullPlan() const;
    std::vector<int> stations() const { return case_.multiStation ? std::vector<int>{1, 2} : std::vector<int>{1}; }
    bool roomInLists();
    bool noisy() const { return case_.noisy; }
    bool multiStation() const { return case_.multiStation; }
    // Elements of each area every worker's range covers together.
    static int planLength(const RegisterArea& area) { return kWorkers * ownLength(area); }

    Tovrena_QX_Series driver;
    qxstress::Line line;
    qxstress::Ledger ledger;
    qxstress::Watchdog watchdog{std::chrono::seconds(30)};
    Figures figures;
    std::atomic<bool> stopWorkers{false};

private:
    static void onReport(int hostHandle, int category, int itemId, int status);
    void poll();
    bool exchange(bool faults);
    void drain();
    void settle();

    const StressCase case_;
    const long exchanges_;
    ComInfo info_{};
    std::thread::id pollerId_;
    int pollerSlot_ = 0;
    std::atomic<bool> workersStopped_{false};
    std::mt19937 random_{static_cast<unsigned>(envNumber("QX_STRESS_SEED", 7))};
};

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
    qx::MutexLocker lock(driver.listMutex);
    return driver.WriteList.size() < kListHighWater && driver.OnceReadList.size() < kListHighWater;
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
        fault = static_cast<LineFault>(1 + random_() % (qxstress::kLineFaultKinds - 1));
    if (fault != LineFault::None && request.size() > 0 && request[0] == 0)
        fault = LineFault::None; // nothing comes back from a broadcast to damage
    ++figures.faults[static_cast<std::size_t>(fault)];
    bool applied = false;
    const QByteArray reply = line.carry(request, fault, applied);
    if (served.access == 1 && served.itemId > 0)
        ledger.served(served.itemId, request, applied);

    const int result = driver.dataCom(reply);
    ++figures.exchanges;
    const int base = qxstress::expectedCodeBase(reply, replyLength);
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
            qx::MutexLocker lock(driver.listMutex);
            if (driver.WriteList.isEmpty() && driver.OnceReadList.isEmpty() && driver.SendQueue.isEmpty())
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

// A host thread: random calls into the driver, writes inside its own ranges.
class Worker {
public:
    Worker(Rig& rig, int index, unsigned seed, int slot) : rig_(rig), index_(index), slot_(slot), random_(seed) {}
    void run();

    // (area index, element) -> last value filed, bits as 0 or 1; kept on a
    // clean single-station line, where the PLC must end up holding it.
    std::map<std::pair<int, int>, int> lastWritten;

private:
    int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    const RegisterArea& anyArea() { return qx::kRegisterAreas[static_cast<std::size_t>(below(qx::kAreaCount))]; }
    int station();
    QByteArray values(const RegisterArea& area, int count);
    void remember(const RegisterArea& area, int start, int count, const QByteArray& data);

    void writeValues();
    void fileWrite();
    void readValues();
    void fileOnceRead();
    void rebuild();
    void badCall();

    Rig& rig_;
    const int index_;
    const int slot_; // the watchdog's
    std::mt19937 random_;
};

int Worker::station()
{
    if (!rig_.multiStation())
        return 1;
    // On the noisy line a few go out as broadcasts or to a station that
    // never answers.
    if (rig_.noisy() && below(20) == 0)
        return below(2) == 0 ? 0 : 3;
    return 1 + below(2);
}

QByteArray Worker::values(const RegisterArea& area, int count)
{
    static const char bitBytes[] = {0, 1, 1, 2, '\xFF'}; // only 1 means on
    QByteArray data;
    for (int i = 0; i < count * elementWidth(area); ++i)
        data.append(area.isBit() ? bitBytes[below(5)] : static_cast<char>(below(256)));
    return data;
}

void Worker::remember(const RegisterArea& area, int start, int count, const QByteArray& data)
{
    if (rig_.noisy() || rig_.multiStation() || !area.writable())
        return;
    for (int i = 0; i < count; ++i) {
        const int value = area.isBit() ? (data[i] == 1 ? 1 : 0)
                                       : (static_cast<quint8>(data[2 * i]) | static_cast<quint8>(data[2 * i + 1]) << 8);
        lastWritten[{qx::areaIndex(area), start + i}] = value;
    }
}

void Worker::run()
{
    while (!rig_.stopWorkers.load()) {
        rig_.watchdog.beat(slot_);
        const int pick = below(100);
        if (pick < 45 && !rig_.roomInLists()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (pick < 20)
            writeValues();
        else if (pick < 35)
            fileWrite();
        else if (pick < 45)
            fileOnceRead();
        else if (pick < 80)
            readValues();
        else if (pick < 81)
            rebuild();
        else
            badCall();
        std::this_thread::sleep_for(std::chrono::microseconds(below(50)));
    }
    rig_.watchdog.finish(slot_);
}

void Worker::writeValues()
{
    const RegisterArea& area = anyArea();
    const int length = ownLength(area);
    const int offset = below(length);
    const int count = 1 + below(std::min(length - offset, area.isBit() ? 6 : 12));
    const int start = index_ * length + offset;
    const QByteArray data = values(area, count);
    const QString name = QString::fromLatin1(area.name);
    remember(area, start, count, data);
    const int result = rig_.driver.setRegisterData(name, start, station(), data, count);
    ++rig_.figures.valueWrites;
    if (result < 1 || result >= kListLimit)
        rig_.ledger.fault("SetRegisterData " + name.toStdString() + " answered " + std::to_string(result));
}

void Worker::fileWrite()
{
    static const char* const strangers[] = {"x", "", "VV"};
    const RegisterArea& area = anyArea();
    const int length = ownLength(area);
    const int offset = below(length);
    const int count = area.isBit() ? 1 : 1 + below(std::min(length - offset, 4));

    VarInfo var;
    var.category = below(14);
    var.itemId = rig_.ledger.newItemId();
    var.access = 1;
    var.areaName = below(40) == 0 ? QString::fromLatin1(strangers[below(3)]) : QString::fromLatin1(area.name);
    var.station = station();
    var.startAddress = index_ * length + offset;
    var.count = count;
    var.data = values(area, count);

    qxstress::Filing filing;
    filing.write = true;
    filing.category = var.category;
    filing.areaName = var.areaName;
    filing.pieces.push_back({var.areaName, var.station, var.startAddress, count, var.data, 0});
    if (var.areaName == QLatin1String(area.name))
        remember(area, var.startAddress, count, var.data);
    rig_.ledger.file(var.itemId, filing);
    if (rig_.driver.addListWriteVar(var) >= kListLimit)
        rig_.ledger.refuse(var.itemId);
}

void Worker::fileOnceRead()
{
    const RegisterArea& area = anyArea();
    VarInfo var;
    var.category = below(14);
    var.itemId = rig_.ledger.newItemId();
    var.areaName = below(40) == 0 ? QStringLiteral("y") : QString::fromLatin1(area.name);
    var.station = station();
    var.startAddress = below(Rig::planLength(area));
    var.count = 1 + below(40);
    // The noisy line also asks for elements the PLC does not have.
    if (rig_.noisy() && below(30) == 0)
        var.startAddress = area.capacity - 4;

    qxstress::Filing filing;
    filing.category = var.category;
    filing.areaName = var.areaName;
    rig_.ledger.file(var.itemId, filing);
    const int result = rig_.driver.addListOnceReadVar(var);
    if (result < 1 || result >= kListLimit)
        rig_.ledger.refuse(var.itemId);
}

void Worker::readValues()
{
    const RegisterArea& area = anyArea();
    const int count = 1 + below(64);
    const int address = below(Rig::planLength(area) + 16);
    QByteArray values;
    const int result = rig_.driver.getRegisterData(QString::fromLatin1(area.name), address, station(), values, count);
    ++rig_.figures.valueReads;
    if (result != 1 || values.size() != count * elementWidth(area))
        rig_.ledger.fault("GetRegisterData " + std::string(area.name) + " gave " + std::to_string(result)
                          + " with " + std::to_string(values.size()) + " bytes");
}

// A random part of the full plan, with records the planner must drop.
void Worker::rebuild()
{
    const QList<AddrInfo> full = rig_.fullPlan();
    QList<AddrInfo> plan;
    for (const AddrInfo& var : full) {
        if (below(3) != 0)
            plan.append(var);
    }
    AddrInfo stranger;
    stranger.areaName = QStringLiteral("x");
    stranger.count = 8;
    plan.append(stranger);
    AddrInfo empty;
    empty.areaName = QStringLiteral("V");
    empty.count = 0;
    plan.insert(below(plan.size() + 1), empty);
    AddrInfo negative;
    negative.areaName = QStringLiteral("M");
    negative.startAddress = -9;
    negative.count = 4;
    plan.insert(below(plan.size() + 1), negative);
    if (rig_.noisy() && below(4) == 0) {
        AddrInfo pastTheEnd; // read by the planner, refused by the PLC
        pastTheEnd.areaName = QStringLiteral("V");
        pastTheEnd.startAddress = qx::findArea(QStringLiteral("V"))->capacity - 2;
        pastTheEnd.count = 6;
        pastTheEnd.station = 1;
        plan.append(pastTheEnd);
    }
    rig_.driver.reCreatReadVarList(below(50) == 0 ? QList<AddrInfo>() : plan);
    ++rig_.figures.rebuilds;
}

// Arguments every call must refuse or ignore without filing anything; a
// report for one of them is a fault, as the ledger never filed its key.
void Worker::badCall()
{
    Tovrena_QX_Series& driver = rig_.driver;
    const RegisterArea& area = anyArea();
    const QString name = QString::fromLatin1(area.name);
    QByteArray values("keep");
    const QByteArray data(4, 1);
    VarInfo var;
    var.itemId = rig_.ledger.newItemId();
    var.areaName = name;
    bool refused = true;
    switch (below(9)) {
    case 0: refused = driver.setRegisterData(name, -1 - below(1000), 1, data, 2) == 0; break;
    case 1: refused = driver.setRegisterData(name, 3, 1, data, -below(3)) == 0; break;
    case 2: refused = driver.setRegisterData(QStringLiteral("Q"), 3, 1, data, 2) == 0; break;
    case 3:
        refused = driver.getRegisterData(name, -1, 1, values, 4) == 0 && values == "keep";
        break;
    case 4:
        refused = driver.getRegisterData(QString(), 2, 1, values, 4) == 1 && values == "keep";
        break;
    case 5:
        var.startAddress = -1 - below(5);
        var.count = 4;
        refused = driver.addListOnceReadVar(var) == 0;
        break;
    case 6: // past the area's end: the elements beyond it read as 0
        values.clear();
        refused = driver.getRegisterData(name, area.capacity - 2, station(), values, 10) == 1
                  && values.size() == 10 * elementWidth(area)
                  && values.mid(2 * elementWidth(area)) == QByteArray(8 * elementWidth(area), '\0');
        break;
    case 7: // nothing of it lies where a request can reach
        var.startAddress = std::numeric_limits<int>::max() - below(3);
        var.count = std::numeric_limits<int>::max();
        driver.addListOnceReadVar(var);
        break;
    default:
        var.startAddress = below(64);
        var.count = -below(3);
        driver.addListOnceReadVar(var);
        break;
    }
    ++rig_.figures.badCalls;
    if (!refused)
        rig_.ledger.fault("a call with bad arguments was not refused on " + name.toStdString());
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
    for (int k = 1; k < qxstress::kLineFaultKinds; ++k)
        std::printf(" %s %ld,", qxstress::lineFaultName(static_cast<LineFault>(k)), f.faults[static_cast<std::size_t>(k)]);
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

} // namespace
