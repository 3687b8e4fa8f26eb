/*
 * Keeps the stress test's books and judges them. A filing enters the ledger first; each write
 * request served for its key is then decoded and matched to one of the filing's pieces, reports
 * are counted against the same entry, and the verdict compares the totals once the lists have
 * drained. The line passes requests to the fake PLCs and says whether they were applied, which is
 * what the ledger counts as a landing. One mutex guards the ledger's entries and faults, while the
 * watchdog shares only atomic counters with the threads it observes.
 */
#include "StressRig.h"

#include <cstdio>
#include <cstdlib>

namespace qxstress {

namespace {

// Joins two bytes high byte first, as Modbus sends its fields: 12 34 gives 0x1234. The casts to
// quint8 keep a byte of 0x80 or more from being sign-extended where char is signed. Both bytes
// must lie inside the array.
quint16 field(const QByteArray& bytes, int at)
{
    return static_cast<quint16>(static_cast<quint8>(bytes[at]) << 8 | static_cast<quint8>(bytes[at + 1]));
}

// Byte `index` of `data`, 0 past its end (the driver pads short data so).
quint8 byteAt(const QByteArray& data, int index)
{
    return index < data.size() ? static_cast<quint8>(data[index]) : quint8{0};
}

// A write request as the PLC reads it.
struct WireWrite {
    // The defaults stand for no write at all: -1 can come neither from a station byte nor from a
    // 16-bit address field.
    int station = -1;
    int function = 0;
    int address = -1;
    std::vector<quint16> values;
};

WireWrite decodeWrite(const QByteArray& request)
{
    WireWrite wire;
    // Eight bytes is the size of a function 5 or 6 request with its CRC; anything shorter keeps
    // the defaults, so the reads below stay inside the array.
    if (request.size() < 8)
        return wire;
    wire.station = static_cast<quint8>(request[0]);
    wire.function = static_cast<quint8>(request[1]);
    wire.address = field(request, 2);
    if (wire.function == 16) {
        const int quantity = field(request, 4);
        // Values start at byte 7, after the byte count, and the last two bytes are the CRC. With
        // quantity 2 the request has 13 bytes: i = 1 ends at byte 10, below 11, and is taken. A
        // quantity larger than the bytes present therefore stops before the CRC.
        for (int i = 0; i < quantity && 8 + 2 * i < request.size() - 2; ++i)
            wire.values.push_back(field(request, 7 + 2 * i));
    } else {
        wire.values.push_back(field(request, 4));
    }
    return wire;
}

// The request the PLC must see for a piece; function 0 when the piece's
// area takes no write on the line (X, AI, an unknown name).
WireWrite expectedWrite(const WritePiece& piece)
{
    WireWrite wire;
    const qx::RegisterArea* area = qx::findArea(piece.areaName);
    if (!area || !area->writable())
        return wire;
    wire.station = piece.station;
    wire.address = area->modbusBase + piece.start;
    if (area->isBit()) {
        wire.function = 5;
        // Modbus function 5 writes a coil on as 0xFF00 and off as 0x0000. Only a data byte of
        // exactly 1 counts as on; missing data reads as 0, hence off.
        wire.values.push_back(byteAt(piece.data, 0) == 1 ? 0xFF00 : 0x0000);
        return wire;
    }
    // A single word is expected as function 6 and several as function 16, so a change in how the
    // driver picks its function code has to be mirrored here.
    wire.function = piece.count == 1 ? 6 : 16;
    for (int i = 0; i < piece.count; ++i) {
        const quint8 low = byteAt(piece.data, 2 * i);
        const quint8 high = byteAt(piece.data, 2 * i + 1);
        // Filed data holds the low byte first while the line carries the high byte first: data 34
        // 12 becomes 0x1234, the same number that decodeWrite obtains from 12 34.
        wire.values.push_back(static_cast<quint16>(high << 8 | low));
    }
    return wire;
}

// The whole value list must agree, so a piece has to travel as one request; a part of it matches
// nothing.
bool sameWrite(const WireWrite& a, const WireWrite& b)
{
    return a.station == b.station && a.function == b.function && a.address == b.address && a.values == b.values;
}

std::string keyText(int itemId, const Filing& filing)
{
    return std::string(filing.write ? "write" : "one-shot read") + " item " + std::to_string(itemId);
}

} // namespace

void Ledger::file(int itemId, Filing filing)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Assignment replaces an entry already held under this id, its counts included, so ids must be
    // fresh, as newItemId gives them.
    filings_[itemId] = std::move(filing);
}

void Ledger::refuse(int itemId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    filings_[itemId].accepted = false;
}

// Faults are pushed directly here, because fault() would lock the same non-recursive mutex again.
// A wrong category or status is noted but the report still counts, so that the verdict's
// exactly-once check sees it.
void Ledger::report(int category, int itemId, int status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (category == 0 && itemId == -1) {
        ++unkeyedReports_;
        return;
    }
    const auto it = filings_.find(itemId);
    if (it == filings_.end()) {
        faults_.push_back("report for item " + std::to_string(itemId) + ", which was never filed");
        return;
    }
    if (it->second.category != category)
        faults_.push_back(keyText(itemId, it->second) + " reported with category " + std::to_string(category));
    if (status != 1 && status != 2)
        faults_.push_back(keyText(itemId, it->second) + " reported with status " + std::to_string(status));
    ++it->second.reports;
    it->second.lastStatus = status;
}

void Ledger::served(int itemId, const QByteArray& request, bool applied)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = filings_.find(itemId);
    if (it == filings_.end() || !it->second.write) {
        faults_.push_back("write request for item " + std::to_string(itemId) + ", which filed no write");
        return;
    }
    const WireWrite wire = decodeWrite(request);
    for (WritePiece& piece : it->second.pieces) {
        if (sameWrite(wire, expectedWrite(piece))) {
            // A matching request that the PLC did not act on is legitimate and merely adds no
            // landing; the retry that follows matches the same piece again.
            piece.landed += applied ? 1 : 0;
            return;
        }
    }
    faults_.push_back(keyText(itemId, it->second) + ": request " + request.toHex(' ').toStdString()
                      + " carries none of its pieces");
}

void Ledger::fault(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(text);
}

// Starts from the faults gathered during the run, then checks the entries. It is meaningful only
// after the lists have drained, since an entry still waiting would show 0 reports. A refused or
// wrongly reported entry gets one problem and skips the later checks, which would only repeat the
// same failure.
std::vector<std::string> Ledger::verdict(bool cleanLine, int retryLimit) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> problems = faults_;
    for (const auto& [itemId, filing] : filings_) {
        if (!filing.accepted) {
            problems.push_back(keyText(itemId, filing) + " was refused: the lists were never to fill up");
            continue;
        }
        if (filing.reports != 1) {
            problems.push_back(keyText(itemId, filing) + " reported " + std::to_string(filing.reports) + " times");
            continue;
        }
        for (const WritePiece& piece : filing.pieces) {
            const bool onLine = expectedWrite(piece).function != 0;
            // A request is sent at most retryLimit + 1 times; each send may
            // have been applied even when its reply was lost.
            if (piece.landed > retryLimit + 1)
                problems.push_back(keyText(itemId, filing) + " applied " + std::to_string(piece.landed) + " times");
            if (cleanLine && onLine && piece.landed != 1)
                problems.push_back(keyText(itemId, filing) + " applied " + std::to_string(piece.landed)
                                   + " times on a clean line");
        }
        // On a clean line only an entry of no area is given up.
        if (cleanLine && filing.lastStatus != (qx::findArea(filing.areaName) ? 1 : 2))
            problems.push_back(keyText(itemId, filing) + " reported with status " + std::to_string(filing.lastStatus) + " on a clean line");
    }
    return problems;
}

int Ledger::keyedReports() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int reports = 0;
    for (const auto& entry : filings_)
        reports += entry.second.reports;
    return reports;
}

int Ledger::unkeyedReports() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unkeyedReports_;
}

int Ledger::givenUp() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const auto& entry : filings_)
        count += entry.second.lastStatus == 2 ? 1 : 0;
    return count;
}

int Ledger::filings(bool write) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const auto& entry : filings_)
        count += entry.second.write == write ? 1 : 0;
    return count;
}

// The names stand in the order of LineFault, whose value is the index; a new kind needs its name
// at the same place and a larger kLineFaultKinds.
const char* lineFaultName(LineFault fault)
{
    static const char* const names[kLineFaultKinds] = {"none",      "silent",    "bad CRC",
                                                       "short reply", "exception", "extra byte"};
    return names[static_cast<int>(fault)];
}

Line::Line() : plcs_{{qxtest::FakePlc(1), qxtest::FakePlc(2)}} {}

qxtest::FakePlc* Line::plc(int station)
{
    return station == 1 || station == 2 ? &plcs_[static_cast<std::size_t>(station - 1)] : nullptr;
}

// Applied is worked out from the kind of fault, not read back from the PLC. Damage to the reply
// alone (bad CRC, short reply, extra byte) leaves the request carried out, so a retry can land the
// same write twice. A broadcast reaches both PLCs, ignores the fault and returns nothing; a
// station without a PLC also returns nothing, but with applied false.
QByteArray Line::carry(const QByteArray& request, LineFault fault, bool& applied)
{
    applied = false;
    const int station = request.isEmpty() ? -1 : static_cast<quint8>(request[0]);
    if (station == 0) {
        for (qxtest::FakePlc& plc : plcs_)
            plc.answer(request);
        applied = true;
        return QByteArray();
    }
    qxtest::FakePlc* target = plc(station);
    if (!target)
        return QByteArray();
    using Fault = qxtest::FakePlc::Fault;
    // The fault must be set before answer() builds the reply. ExtraByte falls to the default
    // because the PLC answers normally and the byte is appended afterwards.
    switch (fault) {
    case LineFault::Silent: target->misbehave(Fault::Silent); break;
    case LineFault::BadCrc: target->misbehave(Fault::BadCrc); break;
    case LineFault::ShortReply: target->misbehave(Fault::ShortReply); break;
    case LineFault::Exception: target->misbehave(Fault::Exception); break;
    default: break;
    }
    QByteArray reply = target->answer(request);
    applied = fault != LineFault::Silent && fault != LineFault::Exception;
    if (fault == LineFault::ExtraByte)
        reply.append('\0');
    return reply;
}

// The order of the tests decides the code: length comes before CRC, so a reply of 9 bytes where 8
// were due is 71 whatever its CRC, and 11 needs the right length. An expected length of 0 means no
// answer is due, which makes silence the success.
int expectedCodeBase(const QByteArray& reply, int replyLength)
{
    if (replyLength == 0)
        return reply.isEmpty() ? 1 : 71;
    if (reply.isEmpty())
        return 41;
    if (reply.size() != replyLength)
        return 71;
    return qxtest::withCrc(reply.left(reply.size() - 2)) == reply ? 1 : 11;
}

Watchdog::~Watchdog() { stop(); }

// Enroll every thread before start(): the watching thread reads the names and the number of slots
// without a lock. There is room for kMaxThreads slots.
int Watchdog::enroll(const char* name)
{
    slots_[static_cast<std::size_t>(enrolled_)].name = name;
    return enrolled_++;
}

void Watchdog::start()
{
    thread_ = std::thread([this] { watch(); });
}

// Can be called again, as the destructor does after an explicit stop, and also when start() never
// ran: joinable() is then false. The join may wait out the current 100 ms sleep.
void Watchdog::stop()
{
    stopping_.store(true);
    if (thread_.joinable())
        thread_.join();
}

// Every thread must beat within `stall_`; one that does not is stuck on a
// lock (or in a loop), and the program ends with its name, as a hung test
// would only end at CTest's time-out, without saying where.
void Watchdog::watch()
{
    using Clock = std::chrono::steady_clock;
    std::array<unsigned long, kMaxThreads> seen{};
    std::array<Clock::time_point, kMaxThreads> since;
    since.fill(Clock::now());
    while (!stopping_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < enrolled_; ++i) {
            const Slot& slot = slots_[static_cast<std::size_t>(i)];
            // Relaxed order is enough, since only a change of the number matters and no other data
            // is read on the strength of it.
            const unsigned long beats = slot.beats.load(std::memory_order_relaxed);
            // A finished thread has its time renewed on each pass, so it is never taken for stuck.
            if (beats != seen[static_cast<std::size_t>(i)] || slot.finished.load()) {
                seen[static_cast<std::size_t>(i)] = beats;
                since[static_cast<std::size_t>(i)] = now;
            } else if (now - since[static_cast<std::size_t>(i)] > stall_) {
                std::fprintf(stderr, "watchdog: thread '%s' made no progress for %lld s: deadlock\n", slot.name,
                             static_cast<long long>(stall_.count()));
                std::fflush(stderr);
                // _Exit runs no destructors or exit handlers, which could themselves wait for the
                // stuck threads; it need not flush streams either, hence the fflush before it.
                std::_Exit(3);
            }
        }
    }
}

} // namespace qxstress
