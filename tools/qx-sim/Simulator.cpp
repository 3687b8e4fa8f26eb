/*
 * Carries the public calls of Simulator to the State it owns, where the line, the memory, the
 * engine and the serving thread live. A line has to be opened before start(), which checks the
 * configuration, prepares the engine and a wake pipe, and launches a thread running
 * State::serve(). stop() writes to that pipe, joins the thread and closes the pipe. Rates, counts
 * and the line error are shared under statusMutex, while running and holding are atomic.
 */
#include "tools/qx-sim/Simulator.h"

#include "tools/qx-sim/ConfigCheck.h"
#include "tools/qx-sim/SimulatorState.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace qx::sim {

namespace {

// The field of a fault kind in FaultRates or FaultCounts, which name them alike.
template <class Record>
auto& fieldOf(Record& record, tools::FaultKind kind)
{
    // auto& keeps the record's constness, so one body serves both index operators and injected().
    // Delay leaves the switch for the final return, which gives every path a result; with no
    // default label, compilers can warn of a kind not listed.
    switch (kind) {
    case tools::FaultKind::NoReply: return record.noReply;
    case tools::FaultKind::BadCrc: return record.badCrc;
    case tools::FaultKind::Truncated: return record.truncated;
    case tools::FaultKind::Garbage: return record.garbage;
    case tools::FaultKind::Exception: return record.exception;
    case tools::FaultKind::Delay: break;
    }
    return record.delay;
}

} // namespace

double& FaultRates::operator[](tools::FaultKind kind)
{
    return fieldOf(*this, kind);
}

double FaultRates::operator[](tools::FaultKind kind) const
{
    return fieldOf(*this, kind);
}

std::uint64_t FaultCounts::injected(tools::FaultKind kind) const
{
    return fieldOf(*this, kind);
}

Simulator::Simulator(SimConfig config) : state_(std::make_unique<State>(std::move(config))) {}

Simulator::~Simulator()
{
    // Destroying a std::thread that is still joinable terminates the process, so the thread is
    // joined before state_ goes.
    stop();
}

namespace {

tools::Failure runningRefusal()
{
    return tools::failure("the simulator is running: stop it before changing its line");
}

} // namespace

tools::Status Simulator::openPty(const tools::LineSettings& format)
{
    // statusMutex does not cover the line, so the line may be replaced only while no thread is
    // serving it.
    if (running())
        return runningRefusal();
    // A refused format returns before the line is touched, so a line opened earlier stays as it
    // was.
    const tools::Status line = checkLine(format);
    return line ? state_->line.openPty(format) : line;
}

tools::Status Simulator::openDevice(const std::string& path, const tools::LineSettings& format)
{
    if (running())
        return runningRefusal();
    const tools::Status line = checkLine(format);
    return line ? state_->line.openDevice(path, format) : line;
}

tools::Status Simulator::openTcp(const std::string& address, const tools::LineSettings& format)
{
    if (running())
        return runningRefusal();
    const tools::Status line = checkLine(format);
    return line ? state_->line.openTcp(address, format) : line;
}

std::string Simulator::devicePath() const
{
    return state_->line.path();
}

tools::Status Simulator::start()
{
    State& s = *state_;
    if (running())
        return tools::failure("the simulator is already running");
    // Such a thread is still joinable, and assigning a new one over it would terminate the
    // process. Its pipe is also still open, and its descriptors would be lost when overwritten
    // below.
    stop(); // joins a thread that ended on its own
    if (!s.line.isOpen())
        return tools::failure("no line is open: open a pseudo-terminal or a device first");
    {
        std::lock_guard<std::mutex> lock(s.statusMutex);
        // The rates in force are those of setFaults, held in s.rates, not the ones in s.config, so
        // the check runs on a copy that carries them.
        SimConfig now = s.config;
        now.faults = s.rates;
        const tools::Status config = checkConfig(now);
        if (!config)
            return config;
        // Reset only after the check, so a start refused for its configuration leaves the last
        // run's counts and line error readable.
        s.counts = FaultCounts();
        s.lineError.clear();
    }
    const tools::Status engine = s.engine.open();
    if (!engine)
        return engine;
    // Created after the engine is open, so a failure there leaves no descriptors to close. Neither
    // end blocks, and neither is inherited by a program started with exec.
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return tools::failure(std::string("cannot create the stop signal: ") + std::strerror(errno));
    s.wakeRead = wake[0];
    s.wakeWrite = wake[1];
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    // Set before the thread exists: set later, it could overwrite the false left by a thread that
    // ended at once.
    s.running = true;
    s.thread = std::thread([&s, &ready] {
        ready.set_value();
        s.serve();
    });
    // The thread refers to the local promise, so start() has to wait here for its signal before
    // returning.
    started.wait();
    return {};
}

bool Simulator::openPty(const tools::LineSettings& format, std::string* error)
{
    const tools::Status opened = openPty(format);
    // *error is written only on failure and must not be null then; on success it keeps its old
    // text.
    if (!opened)
        *error = opened.error();
    return opened.ok();
}

bool Simulator::start(std::string* error)
{
    const tools::Status started = start();
    if (!started)
        *error = started.error();
    return started.ok();
}

void Simulator::stop()
{
    State& s = *state_;
    // Asks joinable() rather than running(), because a thread that ended by itself still has to be
    // joined.
    if (s.thread.joinable()) {
        const char wake = 1;
        if (::write(s.wakeWrite, &wake, 1) < 0) {
            // The pipe is empty and open: a write cannot fail here.
        }
        // The join comes before the pipe is closed, as the thread may be waiting on the read end
        // until then.
        s.thread.join();
    }
    if (s.wakeRead >= 0) {
        ::close(s.wakeRead);
        ::close(s.wakeWrite);
        // With -1 marking "no pipe", a repeated stop(), such as the destructor's after an explicit
        // one, closes nothing twice.
        s.wakeRead = s.wakeWrite = -1;
    }
    s.running = false;
}

bool Simulator::running() const
{
    return state_->running;
}

bool Simulator::holdingReply() const
{
    return state_->holding;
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
    // A null name is treated like an unknown one: the getters then give false or 0 and the setters
    // return false.
    return name ? findArea(QString::fromUtf8(name)) : nullptr;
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
    // A refused rate above 1 becomes 1 and any other refused rate 0, so 1.5 turns into 1 and -0.2
    // into 0.
    FaultRates clamped = rates;
    for (const tools::FaultName& name : tools::kFaultNames)
        clamped[name.kind] = clamp(rates[name.kind]);
    clamped.delayMs = std::clamp(rates.delayMs, 0, kMostMs);
    // The clamping is done on a copy beforehand, so the lock is held just for the assignment and
    // whoever reads under it sees the old set or the new one, not a mixture.
    std::lock_guard<std::mutex> lock(state_->statusMutex);
    state_->rates = clamped;
}

FaultCounts Simulator::counts() const
{
    // The whole record is copied under the lock, so it cannot change halfway through the copy.
    std::lock_guard<std::mutex> lock(state_->statusMutex);
    return state_->counts;
}

} // namespace qx::sim
