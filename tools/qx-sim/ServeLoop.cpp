#include "tools/qx-sim/SimulatorState.h"

#include "tools/qx-sim/FixedReplies.h"
#include "tools/qx-sim/LineQuirks.h"
#include "tools/qx-sim/SimTrace.h"

#include "tools/common/FrameView.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace qx::sim {

std::uint64_t Simulator::State::lineTimeNs(std::size_t frameLength) const
{
    const tools::LineSettings& format = line.format();
    return frameLength == 0 ? 0 : static_cast<std::uint64_t>((format.frameSilence() + format.frameTime(frameLength)).count());
}

void Simulator::State::count(std::uint64_t FaultCounts::*field, std::size_t frameLength)
{
    std::lock_guard<std::mutex> lock(statusMutex);
    ++(counts.*field);
    counts.lineTimeNs += lineTimeNs(frameLength);
}

void Simulator::State::broadcast(const Bytes& request)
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
bool Simulator::State::take(const Bytes& frame, int station, Bytes* request)
{
    if (frame.size() >= 2 && servedFromMemory(frame[1]))
        return engine.accept(frame, station, request);
    if (!tools::FrameView(frame).crcGood())
        return false;
    *request = frame;
    return true;
}

// The reply libmodbus builds for a request to one served station, or the
// exception that replaces it: injected (busy), for a function not served,
// or for an address outside the areas.
Simulator::State::Bytes Simulator::State::answer(const Bytes& request, int station,
                                                   bool busy, bool* refused)
{
    const int function = request[1];
    *refused = !busy && servedFromMemory(function) && !memory.addressable(request);
    Bytes reply;
    if (busy) {
        reply = engine.exception(request, MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY);
    } else if (function == kReportSlaveId) {
        reply = identityReply(station);
    } else if (!servedFromMemory(function)) {
        reply = illegalFunctionReply(station, function);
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
        config.paced ? line.frameEnd() + line.format().frameSilence() : SerialLine::Clock::now();
    return base + std::chrono::milliseconds(config.turnaroundMs + (faults.delay ? delayMs : 0));
}

bool Simulator::State::send(const Bytes& reply, SerialLine::Clock::time_point at)
{
    if (config.paced && config.usbLatencyMs > 0)
        return writeInBursts(line, reply, at, config.usbLatencyMs, wakeRead);
    return config.paced ? line.writePaced(reply, at, wakeRead) : line.write(reply, wakeRead);
}

// With strictLine, the reply as the host's end of the line hears it.
Simulator::State::Bytes Simulator::State::heardByHost(Bytes reply) const
{
    if (!config.strictLine)
        return reply;
    const std::optional<tools::LineSettings> host = hostLine(line.descriptor());
    if (!host || sameLine(*host, line.format()))
        return reply;
    return asHeard(reply, line.format(), *host);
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
SerialLine::Wait Simulator::State::handle(const Bytes& frame, Bytes* request)
{
    const bool tracing = static_cast<bool>(config.trace);
    const int station = frame[0];
    if (station != 0 && !memory.serves(station)) {
        // Another slave's request: on a multi-drop line this one stays silent.
        if (tracing)
            trace(traceOtherStation(frame, station));
        count(&FaultCounts::otherStation, frame.size());
        return SerialLine::Wait::Ready;
    }
    if (!take(frame, station == 0 ? config.stations.front() : station, request)) {
        if (tracing)
            trace(traceBadFrame(frame));
        const SerialLine::Wait wait = line.resync(wakeRead);
        count(&FaultCounts::badFrames, frame.size());
        return wait;
    }
    if (station == 0) {
        broadcast(*request);
        if (tracing)
            trace(traceBroadcast(frame));
        count(&FaultCounts::requests, frame.size());
        return SerialLine::Wait::Ready;
    }
    return serveStation(frame, *request, station);
}

// Answers a request to one served station, faults and pace included.
SerialLine::Wait Simulator::State::serveStation(const Bytes& frame,
                                                const Bytes& request, int station)
{
    FaultRates now;
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        now = rates;
    }
    const ReplyFaults faults = dice.roll(now);
    bool refused = false;
    Bytes reply = answer(request, station, faults.exception, &refused);
    dice.spoil(faults, &reply);
    reply = heardByHost(std::move(reply));
    if (config.trace)
        trace(traceReply(frame, reply, faults, refused));
    if (faults.noReply) {
        tally(faults, frame.size(), 0);
        return SerialLine::Wait::Ready;
    }
    const SerialLine::Clock::time_point at = replyTime(faults, now.delayMs);
    holding = true;
    const bool woken = !line.pauseUntil(at, wakeRead);
    holding = false;
    if (woken)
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
        // An echo the host does not take is lost as a reply would be.
        if (wait == SerialLine::Wait::Ready && !frame.empty() && config.echo)
            (void)echoRequest(line, frame, wakeRead);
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

} // namespace qx::sim
