#include "tools/qx-sim/Simulator.h"

#include "tools/qx-sim/FaultDice.h"
#include "tools/qx-sim/ModbusEngine.h"
#include "tools/qx-sim/SerialLine.h"
#include "tools/qx-sim/StationMemory.h"

#include "modbus/Crc16.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace qx::sim {

const char* const kPlcIdentity = "QX series PLC (simulated)";

namespace {

constexpr int kMostMs = 60000; // the longest delay or turnaround

// The functions libmodbus serves from a station's memory. Report slave ID
// (17) is answered with the PLC's identity instead of libmodbus's version,
// and every other function with exception 1.
bool servedFromMemory(int function)
{
    switch (function) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 15: case 16: case 22: case 23:
        return true;
    default:
        return false;
    }
}

constexpr int kReportSlaveId = 17;

std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> bytes)
{
    const std::uint16_t crc = modbusCrc16(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

bool crcGood(const std::vector<std::uint8_t>& frame)
{
    if (frame.size() < 4 || frame.size() > SerialLine::kMaxFrame)
        return false;
    const std::size_t body = frame.size() - 2;
    const std::uint16_t crc = modbusCrc16(reinterpret_cast<const char*>(frame.data()), static_cast<int>(body));
    return frame[body] == (crc & 0xFF) && frame[body + 1] == (crc >> 8);
}

// The station number as slave ID, the run indicator on, then the identity.
std::vector<std::uint8_t> identityReply(int station)
{
    const std::size_t length = std::strlen(kPlcIdentity);
    std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(station), kReportSlaveId,
                                    static_cast<std::uint8_t>(2 + length), static_cast<std::uint8_t>(station), 0xFF};
    reply.insert(reply.end(), kPlcIdentity, kPlcIdentity + length);
    return withCrc(reply);
}

bool validRate(double rate)
{
    return rate >= 0 && rate <= 1; // false for NaN too
}

bool validRates(const FaultRates& rates, std::string* error)
{
    const struct { const char* name; double rate; } rows[] = {
        {"no-reply", rates.noReply}, {"bad-crc", rates.badCrc},     {"truncated", rates.truncated},
        {"garbage", rates.garbage},  {"exception", rates.exception}, {"delay", rates.delay},
    };
    for (const auto& row : rows) {
        if (!validRate(row.rate)) {
            *error = std::string("the ") + row.name + " probability must lie between 0 and 1";
            return false;
        }
    }
    if (rates.delayMs < 0 || rates.delayMs > kMostMs) {
        *error = "the delay must lie between 0 and 60000 ms";
        return false;
    }
    return true;
}

std::string hexText(const std::vector<std::uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// What a reply's faults made of it, for the trace: " (bad CRC, delayed)".
std::string faultNote(const ReplyFaults& faults, bool refused)
{
    std::string note;
    const struct { bool on; const char* text; } parts[] = {
        {faults.exception, "exception injected"}, {refused, "address refused"},
        {faults.badCrc, "bad CRC"},               {faults.truncated, "truncated"},
        {faults.garbage, "garbage appended"},     {faults.delay, "delayed"},
    };
    for (const auto& part : parts) {
        if (part.on)
            note += (note.empty() ? " (" : ", ") + std::string(part.text);
    }
    return note.empty() ? note : note + ")";
}

} // namespace

struct Simulator::State {
    explicit State(SimConfig c)
        : config(std::move(c)), memory(config.stations, config.pattern), dice(config.seed), rates(config.faults)
    {
    }

    void serve();
    SerialLine::Wait handle(const std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>* request);
    bool take(const std::vector<std::uint8_t>& frame, int station, std::vector<std::uint8_t>* request);
    SerialLine::Wait serveStation(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& request,
                                  int station);
    std::vector<std::uint8_t> answer(const std::vector<std::uint8_t>& request, int station, bool busy, bool* refused);
    SerialLine::Clock::time_point replyTime(const ReplyFaults& faults, int delayMs) const;
    bool send(const std::vector<std::uint8_t>& reply, SerialLine::Clock::time_point at);
    void tally(const ReplyFaults& faults, std::size_t requestLength, std::size_t sentLength);
    void broadcast(const std::vector<std::uint8_t>& request);
    std::uint64_t lineTimeNs(std::size_t frameLength) const;
    void count(std::uint64_t FaultCounts::*field, std::size_t frameLength);
    void trace(const std::string& text) const
    {
        if (config.trace)
            config.trace(text);
    }

    SimConfig config;
    SerialLine line;
    ModbusEngine engine;
    StationMemory memory;
    FaultDice dice;                   // serving thread only
    mutable std::mutex statusMutex;   // rates, counts, lineError
    FaultRates rates;
    FaultCounts counts;
    std::string lineError;
    std::thread thread;
    std::atomic<bool> running{false};
    int wakeRead = -1;
    int wakeWrite = -1;
};

std::uint64_t Simulator::State::lineTimeNs(std::size_t frameLength) const
{
    const LineFormat& format = line.format();
    return frameLength == 0 ? 0 : static_cast<std::uint64_t>((format.frameGap() + format.frameTime(frameLength)).count());
}

void Simulator::State::count(std::uint64_t FaultCounts::*field, std::size_t frameLength)
{
    std::lock_guard<std::mutex> lock(statusMutex);
    ++(counts.*field);
    counts.lineTimeNs += lineTimeNs(frameLength);
}

void Simulator::State::broadcast(const std::vector<std::uint8_t>& request)
{
    if (!servedFromMemory(request[1]) || !memory.addressable(request))
        return;
    std::lock_guard<std::mutex> lock(memory.lock());
    for (const auto& station : memory.all())
        engine.reply(request, station.second); // libmodbus sends nothing for station 0
}

// A frame as a request: libmodbus checks those of the functions it serves;
// any other needs a good CRC over the whole frame, which ended at a silence
// when its function's layout is not known.
bool Simulator::State::take(const std::vector<std::uint8_t>& frame, int station, std::vector<std::uint8_t>* request)
{
    if (frame.size() >= 2 && servedFromMemory(frame[1]))
        return engine.accept(frame, station, request);
    if (!crcGood(frame))
        return false;
    *request = frame;
    return true;
}

// The reply libmodbus builds for a request to one served station, or the
// exception that replaces it: injected (busy), for a function not served,
// or for an address outside the areas.
std::vector<std::uint8_t> Simulator::State::answer(const std::vector<std::uint8_t>& request, int station,
                                                   bool busy, bool* refused)
{
    const int function = request[1];
    *refused = !busy && servedFromMemory(function) && !memory.addressable(request);
    std::vector<std::uint8_t> reply;
    if (busy) {
        reply = engine.exception(request, MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY);
    } else if (function == kReportSlaveId) {
        reply = identityReply(station);
    } else if (!servedFromMemory(function)) {
        reply = withCrc({static_cast<std::uint8_t>(station), static_cast<std::uint8_t>(function | 0x80),
                         MODBUS_EXCEPTION_ILLEGAL_FUNCTION});
    } else if (*refused) {
        reply = engine.exception(request, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    } else {
        std::lock_guard<std::mutex> lock(memory.lock());
        reply = engine.reply(request, memory.mapping(station));
    }
    if (reply.empty())
        reply = engine.exception(request, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
    return reply;
}

// When the reply starts: at once, or paced a frame gap after the request
// would have ended on the line; then the turnaround and an injected delay.
SerialLine::Clock::time_point Simulator::State::replyTime(const ReplyFaults& faults, int delayMs) const
{
    const SerialLine::Clock::time_point base =
        config.paced ? line.frameEnd() + line.format().frameGap() : SerialLine::Clock::now();
    return base + std::chrono::milliseconds(config.turnaroundMs + (faults.delay ? delayMs : 0));
}

bool Simulator::State::send(const std::vector<std::uint8_t>& reply, SerialLine::Clock::time_point at)
{
    return config.paced ? line.writePaced(reply, at, wakeRead) : line.write(reply, wakeRead);
}

void Simulator::State::tally(const ReplyFaults& faults, std::size_t requestLength, std::size_t sentLength)
{
    std::lock_guard<std::mutex> lock(statusMutex);
    counts.requests += 1;
    counts.replies += sentLength > 0;
    counts.lineTimeNs += lineTimeNs(requestLength) + lineTimeNs(sentLength);
    counts.noReply += faults.noReply;
    counts.exception += faults.exception;
    counts.badCrc += faults.badCrc;
    counts.truncated += faults.truncated;
    counts.garbage += faults.garbage;
    counts.delay += faults.delay;
}

// Serves one frame. The counts change once the frame is dealt with, its
// reply written or dropped, so that a reader of counts() sees a finished job.
SerialLine::Wait Simulator::State::handle(const std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>* request)
{
    const bool tracing = static_cast<bool>(config.trace);
    const int station = frame[0];
    if (station != 0 && !memory.serves(station)) {
        // Another slave's request: on a multi-drop line this one stays silent.
        if (tracing)
            trace("in  " + hexText(frame) + "  -> not served here (station " + std::to_string(station) + ")");
        count(&FaultCounts::otherStation, frame.size());
        return SerialLine::Wait::Ready;
    }
    if (!take(frame, station == 0 ? config.stations.front() : station, request)) {
        if (tracing)
            trace("in  " + hexText(frame) + "  -> bad frame, dropped up to the next silence");
        const SerialLine::Wait wait = line.resync(wakeRead);
        count(&FaultCounts::badFrames, frame.size());
        return wait;
    }
    if (station == 0) {
        broadcast(*request);
        if (tracing)
            trace("in  " + hexText(frame) + "  -> broadcast to every station, no reply");
        count(&FaultCounts::requests, frame.size());
        return SerialLine::Wait::Ready;
    }
    return serveStation(frame, *request, station);
}

// Answers a request to one served station, faults and pace included.
SerialLine::Wait Simulator::State::serveStation(const std::vector<std::uint8_t>& frame,
                                                const std::vector<std::uint8_t>& request, int station)
{
    FaultRates now;
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        now = rates;
    }
    const ReplyFaults faults = dice.roll(now);
    bool refused = false;
    std::vector<std::uint8_t> reply = answer(request, station, faults.exception, &refused);
    dice.spoil(faults, &reply);
    if (config.trace)
        trace("in  " + hexText(frame) + "  -> " +
              (faults.noReply ? std::string("no reply (dropped)") : "out " + hexText(reply) + faultNote(faults, refused)));
    if (faults.noReply) {
        tally(faults, frame.size(), 0);
        return SerialLine::Wait::Ready;
    }
    const SerialLine::Clock::time_point at = replyTime(faults, now.delayMs);
    if (!line.pauseUntil(at, wakeRead))
        return SerialLine::Wait::Woken;
    tally(faults, frame.size(), send(reply, at) ? reply.size() : 0);
    return SerialLine::Wait::Ready;
}

void Simulator::State::serve()
{
#ifdef __linux__
    // Paced, the thread waits a character time between bytes, 87 us at
    // 115200 baud; the default timer slack of 50 us would stretch each wait.
    prctl(PR_SET_TIMERSLACK, 1000UL);
#endif
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> request;
    for (;;) {
        SerialLine::Wait wait = line.readFrame(&frame, wakeRead);
        if (wait == SerialLine::Wait::Ready && !frame.empty())
            wait = handle(frame, &request);
        if (wait == SerialLine::Wait::Woken)
            break;
        if (wait == SerialLine::Wait::Failed) {
            std::lock_guard<std::mutex> lock(statusMutex);
            lineError = line.failure();
            break;
        }
    }
    running = false;
}

Simulator::Simulator(SimConfig config) : state_(std::make_unique<State>(std::move(config))) {}

Simulator::~Simulator()
{
    stop();
}

bool Simulator::openPty(std::string* error)
{
    return openPty(LineFormat(), error);
}

bool Simulator::openPty(const LineFormat& format, std::string* error)
{
    if (running()) {
        *error = "the simulator is running: stop it before changing its line";
        return false;
    }
    return state_->line.openPty(format, error);
}

bool Simulator::openDevice(const std::string& path, int baud, char parity, int stopBits, std::string* error)
{
    if (running()) {
        *error = "the simulator is running: stop it before changing its line";
        return false;
    }
    return state_->line.openDevice(path, LineFormat{baud, parity, stopBits}, error);
}

std::string Simulator::devicePath() const
{
    return state_->line.path();
}

bool Simulator::start(std::string* error)
{
    State& s = *state_;
    if (running()) {
        *error = "the simulator is already running";
        return false;
    }
    stop(); // joins a thread that ended on its own
    if (!s.line.isOpen()) {
        *error = "no line is open: open a pseudo-terminal or a device first";
        return false;
    }
    if (s.config.turnaroundMs < 0 || s.config.turnaroundMs > kMostMs) {
        *error = "the turnaround must lie between 0 and 60000 ms";
        return false;
    }
    if (s.config.stations.empty()) {
        *error = "no station to serve: give at least one station number";
        return false;
    }
    std::vector<int> sorted = s.config.stations;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i] < 1 || sorted[i] > 247) {
            *error = "station " + std::to_string(sorted[i]) + " is outside 1 to 247";
            return false;
        }
        if (i > 0 && sorted[i] == sorted[i - 1]) {
            *error = "station " + std::to_string(sorted[i]) + " is given twice";
            return false;
        }
        if (!s.memory.serves(sorted[i])) {
            *error = "no memory for station " + std::to_string(sorted[i]);
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(s.statusMutex);
        if (!validRates(s.rates, error))
            return false;
        s.counts = FaultCounts();
        s.lineError.clear();
    }
    if (!s.engine.open(error))
        return false;
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = std::string("cannot create the stop signal: ") + std::strerror(errno);
        return false;
    }
    s.wakeRead = wake[0];
    s.wakeWrite = wake[1];
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    s.running = true;
    s.thread = std::thread([&s, &ready] {
        ready.set_value();
        s.serve();
    });
    started.wait();
    return true;
}

void Simulator::stop()
{
    State& s = *state_;
    if (s.thread.joinable()) {
        const char wake = 1;
        if (::write(s.wakeWrite, &wake, 1) < 0) {
            // The pipe is empty and open: a write cannot fail here.
        }
        s.thread.join();
    }
    if (s.wakeRead >= 0) {
        ::close(s.wakeRead);
        ::close(s.wakeWrite);
        s.wakeRead = s.wakeWrite = -1;
    }
    s.running = false;
}

bool Simulator::running() const
{
    return state_->running;
}

std::string Simulator::lineError() const
{
    std::lock_guard<std::mutex> lock(state_->statusMutex);
    return state_->lineError;
}

bool Simulator::bit(int station, const RegisterArea& area, int address) const
{
    return state_->memory.bit(station, area, address);
}

bool Simulator::setBit(int station, const RegisterArea& area, int address, bool on)
{
    return state_->memory.setBit(station, area, address, on);
}

std::uint16_t Simulator::word(int station, const RegisterArea& area, int address) const
{
    return state_->memory.word(station, area, address);
}

bool Simulator::setWord(int station, const RegisterArea& area, int address, std::uint16_t value)
{
    return state_->memory.setWord(station, area, address, value);
}

namespace {

const RegisterArea* areaNamed(const char* name)
{
    return name ? findArea(QString::fromLatin1(name)) : nullptr;
}

} // namespace

bool Simulator::bit(int station, const char* areaName, int address) const
{
    const RegisterArea* area = areaNamed(areaName);
    return area && bit(station, *area, address);
}

bool Simulator::setBit(int station, const char* areaName, int address, bool on)
{
    const RegisterArea* area = areaNamed(areaName);
    return area && setBit(station, *area, address, on);
}

std::uint16_t Simulator::word(int station, const char* areaName, int address) const
{
    const RegisterArea* area = areaNamed(areaName);
    return area ? word(station, *area, address) : 0;
}

bool Simulator::setWord(int station, const char* areaName, int address, std::uint16_t value)
{
    const RegisterArea* area = areaNamed(areaName);
    return area && setWord(station, *area, address, value);
}

void Simulator::setFaults(const FaultRates& rates)
{
    // Out-of-range values are pulled into range: no fault is an error here.
    const auto clamp = [](double rate) { return validRate(rate) ? rate : (rate > 1 ? 1.0 : 0.0); };
    FaultRates clamped = rates;
    for (double FaultRates::*rate : {&FaultRates::noReply, &FaultRates::badCrc, &FaultRates::truncated,
                                     &FaultRates::garbage, &FaultRates::exception, &FaultRates::delay})
        clamped.*rate = clamp(rates.*rate);
    clamped.delayMs = std::clamp(rates.delayMs, 0, kMostMs);
    std::lock_guard<std::mutex> lock(state_->statusMutex);
    state_->rates = clamped;
}

FaultCounts Simulator::counts() const
{
    std::lock_guard<std::mutex> lock(state_->statusMutex);
    return state_->counts;
}

} // namespace qx::sim
