// The pieces of the polling stress test: a ledger of everything the host
// threads filed and every report that came back, the serial line to the fake
// PLCs with faults on command, and a watchdog that ends the program when a
// thread stops making progress (a deadlock would otherwise hang the test).
#ifndef QX_TESTS_STRESS_STRESS_RIG_H
#define QX_TESTS_STRESS_STRESS_RIG_H

#include "FakePlc.h"
#include "Tovrena_QX_Series.h"
#include "registers/RegisterArea.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxstress {

// One write piece a host thread filed under its own key, as it must appear
// on the line.
struct WritePiece {
    QString areaName;
    int station = 0;
    int start = 0;
    int count = 0;
    QByteArray data; // a byte per bit, two bytes per word low first
    int landed = 0;  // times the PLC applied a request carrying it
};

// A key (category, itemId) a host thread filed: a write of one or more
// pieces, or a one-shot read.
struct Filing {
    bool write = false;
    int category = 0;
    QString areaName;
    std::vector<WritePiece> pieces; // writes only
    bool accepted = true;           // the driver took every piece
    int reports = 0;
    int lastStatus = 0;
};

// Everything filed and reported. Filings are entered before the driver sees
// them, since the polling thread may complete them before the filing call
// returns.
class Ledger {
public:
    int newItemId() { return nextItemId_.fetch_add(1); }
    void file(int itemId, Filing filing);
    void refuse(int itemId);

    // The HostCallback's view: one report. Runs on the polling thread.
    void report(int category, int itemId, int status);
    // A write request served for `itemId`; `applied`: the PLC changed its
    // memory. A request that carries none of the key's pieces is a fault.
    void served(int itemId, const QByteArray& request, bool applied);
    // A fault seen on the way, kept for the final verdict.
    void fault(const std::string& text);

    // Problems found once every list drained: each accepted key reported
    // exactly once, and on a clean line done and applied exactly once.
    std::vector<std::string> verdict(bool cleanLine, int retryLimit) const;

    int keyedReports() const;
    int unkeyedReports() const;
    int givenUp() const;
    int filings(bool write) const;

private:
    mutable std::mutex mutex_;
    std::map<int, Filing> filings_;
    std::vector<std::string> faults_;
    int unkeyedReports_ = 0; // SetRegisterData's pieces share category 0, itemId -1
    std::atomic<int> nextItemId_{1};
};

// What the line does to one exchange.
enum class LineFault { None, Silent, BadCrc, ShortReply, Exception, ExtraByte };
inline constexpr int kLineFaultKinds = 6;
const char* lineFaultName(LineFault fault);

// The serial line: carries a request to the fake PLC of its station (every
// PLC for a broadcast) and brings back the reply, damaged as asked.
class Line {
public:
    Line();
    // The reply; sets `applied` when a PLC acted on the request.
    QByteArray carry(const QByteArray& request, LineFault fault, bool& applied);
    // The PLC at `station`, or null.
    qxtest::FakePlc* plc(int station);

private:
    std::array<qxtest::FakePlc, 2> plcs_; // stations 1 and 2
};

// The driver's judgement of `reply` as the line saw it: 1, or the base of
// the failure code (41 nothing, 71 wrong length, 11 bad CRC).
int expectedCodeBase(const QByteArray& reply, int replyLength);

// A thread's progress counter and the watchdog that reads them all.
class Watchdog {
public:
    enum { kMaxThreads = 8 };
    explicit Watchdog(std::chrono::seconds stall) : stall_(stall) {}
    ~Watchdog();
    // A slot for one thread; beat() it on every turn of the thread's loop.
    int enroll(const char* name);
    void beat(int slot) { slots_[static_cast<std::size_t>(slot)].beats.fetch_add(1, std::memory_order_relaxed); }
    void finish(int slot) { slots_[static_cast<std::size_t>(slot)].finished.store(true); }
    void start();
    void stop();

private:
    struct Slot {
        const char* name = nullptr;
        std::atomic<unsigned long> beats{0};
        std::atomic<bool> finished{false};
    };
    void watch();

    const std::chrono::seconds stall_;
    std::array<Slot, kMaxThreads> slots_;
    int enrolled_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace qxstress

#endif
