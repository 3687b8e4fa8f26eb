#include "tools/qx-sim/Simulator.h"

#include "tools/qx-sim/FaultDice.h"
#include "tools/qx-sim/ModbusEngine.h"
#include "tools/qx-sim/SerialLine.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace qx::sim {

namespace {

// Position of an area among the areas of its kind, in the table's order.
int kindPosition(const RegisterArea& area)
{
    int position = 0;
    for (const RegisterArea& row : kRegisterAreas) {
        if (row.kind != area.kind)
            continue;
        if (std::strcmp(row.name, area.name) == 0)
            return position;
        ++position;
    }
    return position;
}

// Modbus addresses the areas of one kind span: each area's base plus its capacity.
int modbusSpan(AreaKind kind)
{
    int span = 0;
    for (const RegisterArea& area : kRegisterAreas) {
        if (area.kind == kind)
            span = std::max(span, area.modbusBase + area.capacity);
    }
    return span;
}

// For each Modbus address of one kind, the index of the area that holds it, or -1.
std::vector<int> areaAtAddress(AreaKind kind)
{
    std::vector<int> map(static_cast<std::size_t>(modbusSpan(kind)), -1);
    for (std::size_t i = 0; i < kRegisterAreas.size(); ++i) {
        const RegisterArea& area = kRegisterAreas[i];
        if (area.kind != kind)
            continue;
        for (int element = 0; element < area.capacity; ++element)
            map[static_cast<std::size_t>(area.modbusBase + element)] = static_cast<int>(i);
    }
    return map;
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
    if (rates.delayMs < 0 || rates.delayMs > 60000) {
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

std::uint16_t be16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

} // namespace

bool patternBit(int station, const RegisterArea& area, int address)
{
    return (address + station) % (kindPosition(area) + 2) == 0;
}

std::uint16_t patternWord(int station, const RegisterArea& area, int address)
{
    return static_cast<std::uint16_t>(0x1000 * (kindPosition(area) + 1) + 0x100 * station + address);
}

struct Simulator::State {
    explicit State(SimConfig c) : config(std::move(c)), dice(config.seed), rates(config.faults) {}

    void serve();
    SerialLine::Wait handle(const std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>* request);
    void broadcast(const std::vector<std::uint8_t>& request);
    bool addressable(const std::vector<std::uint8_t>& request) const;
    bool covered(const std::vector<int>& map, int first, int count, bool write) const;
    bool sleepUnlessWoken(int ms) const;
    modbus_mapping_t* memoryOf(int station) const;
    void count(std::uint64_t FaultCounts::*field);
    void trace(const std::string& text) const
    {
        if (config.trace)
            config.trace(text);
    }

    SimConfig config;
    SerialLine line;
    ModbusEngine engine;
    FaultDice dice;                   // serving thread only
    std::map<int, modbus_mapping_t*> memory;
    mutable std::mutex memoryMutex;   // every station's coils and registers
    mutable std::mutex statusMutex;   // rates, counts, lineError
    FaultRates rates;
    FaultCounts counts;
    std::string lineError;
    const std::vector<int> coilArea = areaAtAddress(AreaKind::Bit);
    const std::vector<int> registerArea = areaAtAddress(AreaKind::Word);
    std::thread thread;
    std::atomic<bool> running{false};
    int wakeRead = -1;
    int wakeWrite = -1;
};

modbus_mapping_t* Simulator::State::memoryOf(int station) const
{
    const auto it = memory.find(station);
    return it == memory.end() ? nullptr : it->second;
}

void Simulator::State::count(std::uint64_t FaultCounts::*field)
{
    std::lock_guard<std::mutex> lock(statusMutex);
    ++(counts.*field);
}

bool Simulator::State::covered(const std::vector<int>& map, int first, int count, bool write) const
{
    for (int address = first; address < first + count; ++address) {
        if (address >= static_cast<int>(map.size()))
            return false;
        const int area = map[static_cast<std::size_t>(address)];
        if (area < 0 || (write && !kRegisterAreas[static_cast<std::size_t>(area)].writable()))
            return false;
    }
    return true;
}

// Whether a request names only elements of areas, and for a write only of
// writable areas. Quantities outside Modbus's limits and other functions are
// left to libmodbus, which refuses them with its own exception.
bool Simulator::State::addressable(const std::vector<std::uint8_t>& request) const
{
    if (request.size() < 8)
        return true; // no address in it: a function that libmodbus answers itself
    const int address = be16(request, 2);
    const int quantity = be16(request, 4);
    const auto within = [quantity](int most) { return quantity >= 1 && quantity <= most; };
    switch (request[1]) {
    case 1:  return !within(MODBUS_MAX_READ_BITS) || covered(coilArea, address, quantity, false);
    case 5:  return covered(coilArea, address, 1, true);
    case 15: return !within(MODBUS_MAX_WRITE_BITS) || covered(coilArea, address, quantity, true);
    case 3:  return !within(MODBUS_MAX_READ_REGISTERS) || covered(registerArea, address, quantity, false);
    case 6:
    case 22: return covered(registerArea, address, 1, true);
    case 16: return !within(MODBUS_MAX_WRITE_REGISTERS) || covered(registerArea, address, quantity, true);
    case 23: {
        if (request.size() < 10)
            return true;
        const int writeAddress = be16(request, 6);
        const int writeQuantity = be16(request, 8);
        return !within(MODBUS_MAX_WR_READ_REGISTERS) || writeQuantity < 1 ||
               writeQuantity > MODBUS_MAX_WR_WRITE_REGISTERS ||
               (covered(registerArea, address, quantity, false) &&
                covered(registerArea, writeAddress, writeQuantity, true));
    }
    default: return true;
    }
}

bool Simulator::State::sleepUnlessWoken(int ms) const
{
    pollfd wake{wakeRead, POLLIN, 0};
    return poll(&wake, 1, ms) > 0;
}

void Simulator::State::broadcast(const std::vector<std::uint8_t>& request)
{
    if (!addressable(request))
        return;
    std::lock_guard<std::mutex> lock(memoryMutex);
    for (const auto& station : memory)
        engine.reply(request, station.second); // libmodbus sends nothing for station 0
}

// Serves one frame. The counts change once the frame is dealt with, its
// reply written or dropped, so that a reader of counts() sees a finished job.
SerialLine::Wait Simulator::State::handle(const std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>* request)
{
    const int station = frame[0];
    if (station != 0 && !memoryOf(station)) {
        // Another slave's request: on a multi-drop line this one stays silent.
        trace("in  " + hexText(frame) + "  -> not served here (station " + std::to_string(station) + ")");
        count(&FaultCounts::otherStation);
        return SerialLine::Wait::Ready;
    }
    if (!engine.accept(frame, station == 0 ? config.stations.front() : station, request)) {
        trace("in  " + hexText(frame) + "  -> bad frame, dropped up to the next silence");
        const SerialLine::Wait wait = line.resync(wakeRead);
        count(&FaultCounts::badFrames);
        return wait;
    }
    if (station == 0) {
        broadcast(*request);
        trace("in  " + hexText(frame) + "  -> broadcast to every station, no reply");
        count(&FaultCounts::requests);
        return SerialLine::Wait::Ready;
    }
    FaultRates now;
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        now = rates;
    }
    const ReplyFaults faults = dice.roll(now);
    std::vector<std::uint8_t> reply;
    const bool refused = !faults.exception && !addressable(*request);
    if (faults.exception) {
        reply = engine.exception(*request, MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY);
    } else if (refused) {
        reply = engine.exception(*request, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    } else {
        std::lock_guard<std::mutex> lock(memoryMutex);
        reply = engine.reply(*request, memoryOf(station));
    }
    if (reply.empty()) // a function libmodbus knows but does not serve (7)
        reply = engine.exception(*request, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
    dice.spoil(faults, &reply);
    trace("in  " + hexText(frame) + "  -> " +
          (faults.noReply ? std::string("no reply (dropped)") : "out " + hexText(reply) + faultNote(faults, refused)));
    if (faults.delay && !faults.noReply && sleepUnlessWoken(now.delayMs))
        return SerialLine::Wait::Woken;
    const bool sent = !faults.noReply && !reply.empty() && line.write(reply, wakeRead);
    std::lock_guard<std::mutex> lock(statusMutex);
    counts.requests += 1;
    counts.replies += sent;
    counts.noReply += faults.noReply;
    counts.exception += faults.exception;
    counts.badCrc += faults.badCrc;
    counts.truncated += faults.truncated;
    counts.garbage += faults.garbage;
    counts.delay += faults.delay;
    return SerialLine::Wait::Ready;
}

void Simulator::State::serve()
{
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

Simulator::Simulator(SimConfig config) : state_(std::make_unique<State>(std::move(config)))
{
    const int bits = modbusSpan(AreaKind::Bit);
    const int registers = modbusSpan(AreaKind::Word);
    for (int station : state_->config.stations) {
        if (station < 1 || station > 247 || state_->memory.count(station))
            continue;
        modbus_mapping_t* memory = modbus_mapping_new(bits, 0, registers, 0);
        if (!memory)
            continue;
        state_->memory[station] = memory;
        if (!state_->config.pattern)
            continue;
        for (const RegisterArea& area : kRegisterAreas) {
            for (int address = 0; address < area.capacity; ++address) {
                const auto at = static_cast<std::size_t>(area.modbusBase + address);
                if (area.isBit())
                    memory->tab_bits[at] = patternBit(station, area, address) ? 1 : 0;
                else
                    memory->tab_registers[at] = patternWord(station, area, address);
            }
        }
    }
}

Simulator::~Simulator()
{
    stop();
    for (const auto& station : state_->memory)
        modbus_mapping_free(station.second);
}

bool Simulator::openPty(std::string* error)
{
    if (running()) {
        *error = "the simulator is running: stop it before changing its line";
        return false;
    }
    return state_->line.openPty(error);
}

bool Simulator::openDevice(const std::string& path, int baud, char parity, int stopBits, std::string* error)
{
    if (running()) {
        *error = "the simulator is running: stop it before changing its line";
        return false;
    }
    return state_->line.openDevice(path, baud, parity, stopBits, error);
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
        if (!s.memoryOf(sorted[i])) {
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
    if (!area.isBit() || address < 0 || address >= area.capacity)
        return false;
    std::lock_guard<std::mutex> lock(state_->memoryMutex);
    const modbus_mapping_t* memory = state_->memoryOf(station);
    return memory && memory->tab_bits[area.modbusBase + address] != 0;
}

bool Simulator::setBit(int station, const RegisterArea& area, int address, bool on)
{
    if (!area.isBit() || address < 0 || address >= area.capacity)
        return false;
    std::lock_guard<std::mutex> lock(state_->memoryMutex);
    modbus_mapping_t* memory = state_->memoryOf(station);
    if (!memory)
        return false;
    memory->tab_bits[area.modbusBase + address] = on ? 1 : 0;
    return true;
}

std::uint16_t Simulator::word(int station, const RegisterArea& area, int address) const
{
    if (area.isBit() || address < 0 || address >= area.capacity)
        return 0;
    std::lock_guard<std::mutex> lock(state_->memoryMutex);
    const modbus_mapping_t* memory = state_->memoryOf(station);
    return memory ? memory->tab_registers[area.modbusBase + address] : 0;
}

bool Simulator::setWord(int station, const RegisterArea& area, int address, std::uint16_t value)
{
    if (area.isBit() || address < 0 || address >= area.capacity)
        return false;
    std::lock_guard<std::mutex> lock(state_->memoryMutex);
    modbus_mapping_t* memory = state_->memoryOf(station);
    if (!memory)
        return false;
    memory->tab_registers[area.modbusBase + address] = value;
    return true;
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
    clamped.delayMs = std::clamp(rates.delayMs, 0, 60000);
    std::lock_guard<std::mutex> lock(state_->statusMutex);
    state_->rates = clamped;
}

FaultCounts Simulator::counts() const
{
    std::lock_guard<std::mutex> lock(state_->statusMutex);
    return state_->counts;
}

} // namespace qx::sim
