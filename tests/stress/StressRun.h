// The polling stress run: the rig (one driver object, the polling thread,
// the fake PLCs, the ledger and the watchdog) and the host threads that call
// into the driver while it polls.
#ifndef QX_TESTS_STRESS_STRESS_RUN_H
#define QX_TESTS_STRESS_STRESS_RUN_H

#include "StressRig.h"

#include "driver/DriverTestAccess.h"

#include <QList>

#include <atomic>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace qxstress {

using qx::RegisterArea;

inline constexpr int kWorkers = 4;
inline constexpr int kBlockSize = 8;
inline constexpr int kRetryLimit = 3;
inline constexpr int kHostHandle = 0x5157;
// Each worker writes only inside its own range of every area, so that the
// last value it filed for an element is the one the PLC must hold.
inline constexpr int kOwnBits = 32;
inline constexpr int kOwnWords = 16;
// The lists stay below this, so that no filing is refused for a full list.
inline constexpr int kListHighWater = 300;
// Extra exchanges allowed to empty the lists once the workers have stopped.
inline constexpr long kDrainLimit = 200000;

inline int ownLength(const RegisterArea& area) { return area.isBit() ? kOwnBits : kOwnWords; }
inline int elementWidth(const RegisterArea& area) { return area.isBit() ? 1 : 2; }

inline long envNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

struct StressCase {
    const char* name;
    bool multiStation;
    bool noisy; // faults on about one exchange in 25, and stations without a PLC
};

class Worker;

// The figures of one run, printed at its end.
struct Figures {
    long exchanges = 0;
    long nullFrames = 0;
    long good = 0;
    long retries = 0;
    long giveUps = 0;
    std::array<long, kLineFaultKinds> faults{};
    std::atomic<long> valueWrites{0};
    std::atomic<long> valueReads{0};
    std::atomic<long> rebuilds{0};
    std::atomic<long> badCalls{0};
};

class Rig {
public:
    // Lends its ComInfo to the driver and takes the completion reports.
    explicit Rig(const StressCase& c);
    ~Rig();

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
    Line line;
    Ledger ledger;
    Watchdog watchdog{std::chrono::seconds(30)};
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

} // namespace qxstress

#endif
