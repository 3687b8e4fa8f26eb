// What a Simulator holds, and the serving thread that works on it: one frame
// after another read from the line, each served, dropped or ignored as the
// station, the frame's soundness and the drawn faults decide. Internal to
// qx_sim.
#ifndef QX_TOOLS_QX_SIM_SIMULATOR_STATE_H
#define QX_TOOLS_QX_SIM_SIMULATOR_STATE_H

#include "tools/qx-sim/FaultDice.h"
#include "tools/qx-sim/ModbusEngine.h"
#include "tools/qx-sim/SerialLine.h"
#include "tools/qx-sim/Simulator.h"
#include "tools/qx-sim/StationMemory.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx::sim {

struct Simulator::State {
    using Bytes = std::vector<std::uint8_t>;

    explicit State(SimConfig c)
        : config(std::move(c)), memory(config.stations, config.pattern), dice(config.seed), rates(config.faults)
    {
    }

    // The serving thread's body: until woken by stop() or the line fails.
    void serve();

    SimConfig config;
    SerialLine line;
    ModbusEngine engine;
    StationMemory memory;
    FaultDice dice;                 // serving thread only
    mutable std::mutex statusMutex; // rates, counts, lineError
    FaultRates rates;
    FaultCounts counts;
    std::string lineError;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> holding{false}; // a reply waits for its time
    int wakeRead = -1;
    int wakeWrite = -1;

private:
    SerialLine::Wait handle(const Bytes& frame, Bytes* request);
    bool take(const Bytes& frame, int station, Bytes* request);
    SerialLine::Wait serveStation(const Bytes& frame, const Bytes& request, int station);
    Bytes answer(const Bytes& request, int station, bool busy, bool* refused);
    SerialLine::Clock::time_point replyTime(const ReplyFaults& faults, int delayMs) const;
    bool send(const Bytes& reply, SerialLine::Clock::time_point at);
    Bytes heardByHost(Bytes reply) const;
    void tally(const ReplyFaults& faults, std::size_t requestLength, std::size_t sentLength);
    void broadcast(const Bytes& request);
    std::uint64_t lineTimeNs(std::size_t frameLength) const;
    void count(std::uint64_t FaultCounts::*field, std::size_t frameLength);
    void trace(const std::string& text) const
    {
        if (config.trace)
            config.trace(text);
    }
};

} // namespace qx::sim

#endif
