// The fault soak: the host's polling loop (qx-host's core, the driver loaded
// by file name, its serial transport) against the simulated PLC (qx-sim's core) on a
// pseudo-terminal, with every fault kind of the simulator switched on, for a
// given number of exchanges of mixed cyclic reads, one-shot reads and writes.
//
// It passes only when
// - nothing crashes and the line never fails;
// - every write either reached the simulator's memory or was reported given
//   up (status 2): a write reported done must be in the simulator when its
//   report comes, and every write and one-shot read is reported exactly once;
// - after the faults stop and the lists drain, two read cycles bring every
//   polled value to the simulator's memory;
// and it prints its figures. Writes go both ways a host files them: values
// through SetRegisterData, one at a time (their pieces share one key), and
// single requests through AddListWriteVar under keys of their own, several
// at once on elements no other pending write touches.
//
// With two stations the driver keeps its values per station, and a few of
// the value writes go out as broadcasts (station 0) to both.
//
// usage: qx_fault_soak [EXCHANGES [SEED [STATIONS]]]   (default 10000 1 1;
// STATIONS 1 or 2)
#include "DriverApi.h"
#include "HostLoop.h"
#include "SerialTransport.h"
#include "tools/qx-sim/Simulator.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using qx::RegisterArea;
using qx::host::Variable;

constexpr int kBlockSize = 8;
constexpr int kRetryLimit = 2;
// Each fault kind on this share of the replies.
constexpr double kFaultRate = 0.02;
// A delayed reply comes after the host stopped waiting: a late reply is on
// the line while the next exchange runs.
constexpr int kTimeoutMs = 40;
constexpr int kDelayMs = 100;
// Keyed writes pending at once, besides the one SetRegisterData write.
constexpr int kKeyedInFlight = 3;

// One element of one station's memory.
struct Element {
    int station;
    const RegisterArea* area;
    int address;
    bool operator<(const Element& o) const
    {
        return std::tie(station, area, address) < std::tie(o.station, o.area, o.address);
    }
};

// One write the soak filed, and what became of it.
struct Write {
    Variable target;
    QVector<int> values;
    int itemId = -1; // -1: through SetRegisterData
    int status = 0;  // 0 pending, 1 done, 2 given up
    bool heldAtReport = false;
    qint64 reportedAt = 0; // exchange count when its report came
};

struct Figures {
    long writes = 0;
    long landed = 0;       // reported done and found in the simulator
    long landedLate = 0;   // of those, found only after their report
    long staleAcks = 0;    // write exchanges judged good on a reply that is not their echo
    long reportedLost = 0; // reported given up
    long lostButApplied = 0; // of those, found in the simulator all the same
    long onceReads = 0;
    long onceGivenUp = 0;
    long inputChanges = 0;
    long stalls = 0;       // clean cycles started again after a failure with the faults off
};

class Soak {
public:
    Soak(long exchanges, unsigned seed, int stations)
        : exchanges_(exchanges), random_(seed), seed_(seed), stations_(stations == 2 ? std::vector<int>{1, 2} : std::vector<int>{1})
    {
    }
    int run();

private:
    bool connect();
    QList<Variable> plan() const;
    void step();
    void fileValueWrite();
    void fileKeyedWrite();
    void fileOnceRead();
    void changeInput();
    Variable pickFree(bool writable, bool broadcast = false);
    void reserve(const Write& write);
    // The elements a variable names, each with the index of its value; a
    // broadcast (station 0) names them at every station.
    std::vector<std::pair<Element, int>> elementsOf(const Variable& target) const;
    int simValue(const Element& element) const;
    bool simHolds(const Write& write) const;
    void takeReports();
    void settleWrite(Write& write, int status);
    void confirmLateWrites(bool final);
    void release(const Write& write);
    void watchExchange(const qx::host::Exchange& exchange);
    bool drain();
    void compareValues();
    void checkFinalMemory();
    void printFigures() const;
    void fail(const std::string& text);
    int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    const long exchanges_;
    std::mt19937 random_;
    const unsigned seed_;
    const std::vector<int> stations_;
    std::unique_ptr<qx::sim::Simulator> sim_;
    std::unique_ptr<qx::host::DriverLibrary> driver_;
    qx::host::SerialTransport line_;
    std::unique_ptr<qx::host::HostLoop> loop_;
    QList<Variable> variables_;
    std::vector<Write> writes_;
    int valueWrite_ = -1;              // index of the pending SetRegisterData write
    std::map<int, int> keyedPending_;  // itemId -> index in writes_
    std::map<int, int> onceReports_;   // itemId -> reports so far
    std::vector<int> unconfirmed_;     // writes reported done, not yet seen in the simulator
    std::set<Element> busy_;           // elements of pending writes
    std::map<Element, int> initial_;   // simulator memory before the first write
    int nextItemId_ = 1;
    Figures figures_;
    std::vector<std::string> failures_;
};

void Soak::fail(const std::string& text)
{
    if (failures_.size() < 20)
        std::fprintf(stderr, "soak: %s\n", text.c_str());
    failures_.push_back(text);
}

bool Soak::connect()
{
    qx::sim::SimConfig config;
    config.stations = stations_;
    config.pattern = true;
    config.seed = seed_;
    config.faults = {kFaultRate, kFaultRate, kFaultRate, kFaultRate, kFaultRate, kFaultRate, kDelayMs};
    sim_ = std::make_unique<qx::sim::Simulator>(config);
    qx::tools::Status serving = sim_->openPty();
    if (serving)
        serving = sim_->start();
    if (!serving) {
        fail("simulator: " + serving.error());
        return false;
    }
    QString error;
    driver_ = qx::host::DriverLibrary::load(qx::host::defaultDriverPath(), &error);
    qx::host::LineSettings settings;
    settings.device = QString::fromStdString(sim_->devicePath());
    settings.baud = 115200;
    settings.timeoutMs = kTimeoutMs;
    if (!driver_ || !line_.open(settings, &error)) {
        fail(error.toStdString());
        return false;
    }
    qx::host::PollSettings poll;
    poll.blockSize = kBlockSize;
    poll.retryLimit = kRetryLimit;
    poll.station = 1;
    poll.multiStation = stations_.size() > 1;
    loop_ = std::make_unique<qx::host::HostLoop>(driver_->api(), line_, qx::host::LineTiming(settings), poll);
    return true;
}

// Every area, in stretches that the planner cuts into several blocks.
QList<Variable> Soak::plan() const
{
    QList<Variable> vars;
    for (int station : stations_) {
        for (const RegisterArea& area : qx::kRegisterAreas) {
            const int length = area.isBit() ? 48 : 20;
            vars << Variable{&area, 0, length, station} << Variable{&area, length + 5, area.isBit() ? 9 : 3, station};
        }
    }
    return vars;
}

std::vector<std::pair<Element, int>> Soak::elementsOf(const Variable& target) const
{
    std::vector<std::pair<Element, int>> elements;
    for (int station : stations_) {
        if (target.station != 0 && target.station != station)
            continue;
        for (int i = 0; i < target.count; ++i)
            elements.push_back({{station, target.area, target.address + i}, i});
    }
    return elements;
}

int Soak::simValue(const Element& element) const
{
    return element.area->isBit() ? int(sim_->bit(element.station, *element.area, element.address))
                                 : int(sim_->word(element.station, *element.area, element.address));
}

bool Soak::simHolds(const Write& write) const
{
    for (const auto& [element, i] : elementsOf(write.target)) {
        if (simValue(element) != write.values[i])
            return false;
    }
    return true;
}

// A stretch of one polled variable that no pending write touches, in a
// writable area (or an input area, X or AI, for the PLC's own changes). With
// `broadcast` it is sent to station 0.
Variable Soak::pickFree(bool writable, bool broadcast)
{
    for (;;) {
        const Variable& var = variables_[below(variables_.size())];
        if (var.area->writable() != writable)
            continue;
        const int most = var.area->isBit() ? 5 : 2 * kBlockSize + 3;
        const int offset = below(var.count);
        const int count = 1 + below(std::min(most, var.count - offset));
        const Variable target{var.area, var.address + offset, count, broadcast ? 0 : var.station};
        bool free = true;
        for (const auto& element : elementsOf(target))
            free = free && !busy_.count(element.first);
        if (free)
            return target;
    }
}

void Soak::reserve(const Write& write)
{
    for (const auto& element : elementsOf(write.target))
        busy_.insert(element.first);
}

QVector<int> randomValues(std::mt19937& random, const Variable& target)
{
    QVector<int> values;
    for (int i = 0; i < target.count; ++i)
        values << static_cast<int>(target.area->isBit() ? random() % 2 : random() % 0x10000);
    return values;
}

void Soak::fileValueWrite()
{
    Write write;
    write.target = pickFree(true, stations_.size() > 1 && below(10) == 0);
    write.values = randomValues(random_, write.target);
    reserve(write);
    writes_.push_back(write);
    valueWrite_ = static_cast<int>(writes_.size()) - 1;
    loop_->write(write.target, write.values);
    ++figures_.writes;
}

// One request's worth: a bit, or up to blockSize words.
void Soak::fileKeyedWrite()
{
    Write write;
    write.target = pickFree(true);
    if (write.target.area->isBit() || write.target.count > kBlockSize)
        write.target.count = write.target.area->isBit() ? 1 : kBlockSize;
    write.values = randomValues(random_, write.target);
    write.itemId = nextItemId_++;
    VarInfo var;
    var.category = below(12);
    var.itemId = write.itemId;
    var.access = 1;
    var.areaName = QString::fromLatin1(write.target.area->name);
    var.startAddress = write.target.address;
    var.station = write.target.station;
    var.count = write.target.count;
    for (int value : write.values) {
        var.data.append(static_cast<char>(value & 0xFF));
        if (!write.target.area->isBit())
            var.data.append(static_cast<char>(value >> 8));
    }
    reserve(write);
    writes_.push_back(write);
    keyedPending_[write.itemId] = static_cast<int>(writes_.size()) - 1;
    driver_->api().AddListWriteVar(&var);
    ++figures_.writes;
}

void Soak::fileOnceRead()
{
    const Variable& var = variables_[below(variables_.size())];
    const int itemId = nextItemId_++;
    onceReports_[itemId] = 0;
    loop_->readOnce(var, itemId, below(12));
    ++figures_.onceReads;
}

// The PLC's program changes an input now and then.
void Soak::changeInput()
{
    const Variable target = pickFree(false);
    const QVector<int> values = randomValues(random_, target);
    for (int i = 0; i < target.count; ++i) {
        if (target.area->isBit())
            sim_->setBit(target.station, *target.area, target.address + i, values[i] != 0);
        else
            sim_->setWord(target.station, *target.area, target.address + i, static_cast<quint16>(values[i]));
    }
    ++figures_.inputChanges;
}

void Soak::release(const Write& write)
{
    for (const auto& element : elementsOf(write.target))
        busy_.erase(element.first);
}

// A write reported given up frees its elements at once. One reported done
// must be in the simulator; when it is not there yet (its request may still
// wait in the simulator's input while a late reply was taken for its own),
// its elements stay reserved until it shows or the soak ends.
void Soak::settleWrite(Write& write, int status)
{
    write.status = status;
    write.heldAtReport = simHolds(write);
    write.reportedAt = loop_->statistics().exchanges;
    if (status == 1 && write.heldAtReport) {
        ++figures_.landed;
        release(write);
    } else if (status == 1) {
        unconfirmed_.push_back(static_cast<int>(&write - writes_.data()));
    } else {
        ++figures_.reportedLost;
        figures_.lostButApplied += write.heldAtReport ? 1 : 0;
        release(write);
    }
}

void Soak::confirmLateWrites(bool final)
{
    for (auto it = unconfirmed_.begin(); it != unconfirmed_.end();) {
        const Write& write = writes_[static_cast<std::size_t>(*it)];
        if (simHolds(write)) {
            ++figures_.landed;
            ++figures_.landedLate;
            release(write);
            it = unconfirmed_.erase(it);
        } else if (final) {
            fail("write of " + std::to_string(write.target.count) + " elements at "
                 + write.target.name().toStdString() + " reported done at exchange "
                 + std::to_string(write.reportedAt) + " never reached the simulator");
            it = unconfirmed_.erase(it);
        } else {
            ++it;
        }
    }
}

// A write of one element is echoed whole; a write of several echoes its
// header. A good result on any other reply means the host took another
// request's late reply for this one's.
void Soak::watchExchange(const qx::host::Exchange& exchange)
{
    const int function = exchange.request.size() > 1 ? static_cast<quint8>(exchange.request[1]) : 0;
    if (exchange.result != 1 || exchange.replyLength == 0 || (function != 5 && function != 6 && function != 16))
        return;
    if (exchange.reply.left(6) != exchange.request.left(6)) {
        ++figures_.staleAcks;
        fail("write " + exchange.request.toHex(' ').toStdString() + " judged good on the reply "
             + exchange.reply.toHex(' ').toStdString() + ", another request's");
    }
}

void Soak::takeReports()
{
    for (const qx::host::Report& report : loop_->takeReports()) {
        if (report.status != 1 && report.status != 2)
            fail("report with status " + std::to_string(report.status));
        if (report.itemId == -1) {
            if (valueWrite_ < 0)
                fail("a report for a SetRegisterData write when none was pending");
            else
                settleWrite(writes_[static_cast<std::size_t>(valueWrite_)], report.status);
            valueWrite_ = -1;
        } else if (keyedPending_.count(report.itemId)) {
            settleWrite(writes_[static_cast<std::size_t>(keyedPending_[report.itemId])], report.status);
            keyedPending_.erase(report.itemId);
        } else if (onceReports_.count(report.itemId)) {
            if (++onceReports_[report.itemId] > 1)
                fail("one-shot read " + std::to_string(report.itemId) + " reported twice");
            figures_.onceGivenUp += report.status == 2 ? 1 : 0;
        } else {
            fail("report for item " + std::to_string(report.itemId) + ", never filed or already reported");
        }
    }
}

// One turn of the host's loop: perhaps a new job, then one exchange.
void Soak::step()
{
    if (valueWrite_ < 0 && below(4) == 0)
        fileValueWrite();
    if (static_cast<int>(keyedPending_.size()) < kKeyedInFlight && below(3) == 0)
        fileKeyedWrite();
    if (below(10) == 0)
        fileOnceRead();
    if (below(40) == 0)
        changeInput();
    if (loop_->exchange() == qx::host::ExchangeOutcome::LineFailed)
        fail("line failed: " + loop_->lineError().toStdString());
    takeReports();
    confirmLateWrites(false);
}

// Faults off: every pending write and one-shot read must come back.
bool Soak::drain()
{
    sim_->setFaults(qx::sim::FaultRates());
    for (int i = 0; i < 20000; ++i) {
        if (valueWrite_ < 0 && keyedPending_.empty())
            break;
        loop_->exchange();
        takeReports();
        confirmLateWrites(false);
    }
    // One-shot reads queue behind writes; a few cycles see them all out.
    const qint64 until = loop_->statistics().cycles + 2;
    while (loop_->statistics().cycles < until) {
        loop_->exchange();
        takeReports();
    }
    for (const auto& [itemId, reports] : onceReports_) {
        if (reports != 1)
            fail("one-shot read " + std::to_string(itemId) + " reported " + std::to_string(reports) + " times");
    }
    if (valueWrite_ >= 0 || !keyedPending_.empty()) {
        fail("writes still pending after the faults stopped");
        return false;
    }
    return true;
}

// Two full cycles after the lists drained: every polled value is the
// simulator's.
void Soak::compareValues()
{
    // With the faults off a failed exchange can only be this machine stalling
    // past the host's time-out: the two cycles then start again.
    const qx::host::Statistics& s = loop_->statistics();
    for (int attempt = 0;; ++attempt) {
        const qint64 failures = s.retries + s.giveUps;
        const qint64 until = s.cycles + 2;
        while (s.cycles < until) {
            loop_->exchange();
            takeReports();
        }
        if (s.retries + s.giveUps == failures)
            break;
        ++figures_.stalls;
        if (attempt == 5) {
            fail("exchanges kept failing after the faults stopped");
            return;
        }
    }
    for (const Variable& var : variables_) {
        const QVector<int> mine = loop_->values(var);
        for (int i = 0; i < var.count; ++i) {
            const int theirs = simValue({var.station, var.area, var.address + i});
            if (mine[i] != theirs)
                fail("two cycles after the faults stopped station " + std::to_string(var.station) + " " + var.area->name
                     + std::to_string(var.address + i) + " reads " + std::to_string(mine[i])
                     + ", the simulator holds " + std::to_string(theirs));
        }
    }
}

// The simulator's final memory against the writes: an element holds its last
// write reported done, or a later one given up that landed all the same; one
// never written as done holds its first value or a given-up write.
void Soak::checkFinalMemory()
{
    std::map<Element, std::set<int>> allowed;
    for (const Write& write : writes_) {
        for (const auto& [element, i] : elementsOf(write.target)) {
            std::set<int>& values = allowed[element];
            if (values.empty())
                values.insert(initial_.at(element));
            if (write.status == 1)
                values.clear();
            values.insert(write.values[i]);
        }
    }
    for (const auto& [element, values] : allowed) {
        if (!values.count(simValue(element)))
            fail("station " + std::to_string(element.station) + "'s " + element.area->name
                 + std::to_string(element.address) + " holds a value no write left there");
    }
}

void Soak::printFigures() const
{
    const qx::host::Statistics& s = loop_->statistics();
    const qx::sim::FaultCounts f = sim_->counts();
    std::printf("fault soak (seed %u, %zu station%s): %lld exchanges, %lld good replies, %lld retries, %lld "
                "give-ups\n",
                seed_, stations_.size(), stations_.size() > 1 ? "s" : "", static_cast<long long>(s.exchanges), static_cast<long long>(s.goodReplies),
                static_cast<long long>(s.retries), static_cast<long long>(s.giveUps));
    std::printf("  faults injected: no reply %llu, bad CRC %llu, truncated %llu, garbage %llu, exception %llu, "
                "delayed %llu (of %llu requests)\n",
                static_cast<unsigned long long>(f.noReply), static_cast<unsigned long long>(f.badCrc),
                static_cast<unsigned long long>(f.truncated), static_cast<unsigned long long>(f.garbage),
                static_cast<unsigned long long>(f.exception), static_cast<unsigned long long>(f.delay),
                static_cast<unsigned long long>(f.requests));
    // Give-ups by failure, the category offset taken off: 11 bad reply, 41
    // no reply, 71 wrong length.
    std::map<int, qint64> byKind;
    for (auto it = s.giveUpsByCode.cbegin(); it != s.giveUpsByCode.cend(); ++it)
        byKind[it.key() - (it.key() - 11) % 30] += it.value();
    std::printf("  give-ups: bad reply %lld, no reply %lld, wrong length %lld", static_cast<long long>(byKind[11]),
                static_cast<long long>(byKind[41]), static_cast<long long>(byKind[71]));
    std::printf("\n  writes %ld: landed %ld (%ld seen only after their report), reported lost %ld (%ld of them "
                "applied all the same), lost without a report %ld\n",
                figures_.writes, figures_.landed, figures_.landedLate, figures_.reportedLost, figures_.lostButApplied,
                figures_.writes - figures_.landed - figures_.reportedLost);
    std::printf("  write exchanges judged good on another request's late reply: %ld\n", figures_.staleAcks);
    std::printf("  one-shot reads %ld (%ld given up), input changes %ld, read blocks %d, stalls after the faults "
                "stopped %ld\n",
                figures_.onceReads, figures_.onceGivenUp, figures_.inputChanges, loop_->readBlocks(), figures_.stalls);
}

int Soak::run()
{
    if (!connect())
        return 1;
    variables_ = plan();
    for (const Variable& var : variables_)
        for (int i = 0; i < var.count; ++i)
            initial_[{var.station, var.area, var.address + i}] = simValue({var.station, var.area, var.address + i});
    loop_->setVariables(variables_);
    loop_->onExchange = [this](const qx::host::Exchange& exchange) { watchExchange(exchange); };
    while (loop_->statistics().exchanges < exchanges_ && failures_.size() < 20)
        step();
    if (drain())
        compareValues();
    confirmLateWrites(true);
    checkFinalMemory();
    printFigures();
    const bool passed = failures_.empty();
    std::printf("soak: %d passed, %d failed\n", passed ? 1 : 0, passed ? 0 : 1);
    return passed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const long exchanges = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    const long stations = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1;
    if (exchanges < 1) {
        std::fprintf(stderr, "qx_fault_soak: the exchange count must be a positive number, not '%s'\n", argv[1]);
        return 2;
    }
    if (stations != 1 && stations != 2) {
        std::fprintf(stderr, "qx_fault_soak: the station count must be 1 or 2, not '%s'\n", argv[3]);
        return 2;
    }
    return Soak(exchanges, seed, static_cast<int>(stations)).run();
}
