// The simulated QX series PLC: a Modbus RTU slave on a serial line, served
// by libmodbus from one memory per station. Coils hold every bit area at the
// area's Modbus base and holding registers every word area at its base, with
// the capacities of the area table; any other Modbus address is answered with
// exception 2 (illegal data address), and so is a write to an input area
// (X, AI), which a PLC's program owns.
//
// Several stations share one line as on an RS-485 multi-drop bus: a request
// to a station the simulator does not serve gets no reply, and a broadcast
// (station 0) write changes every station's memory and gets no reply.
//
// On command it misbehaves: each reply may be dropped, corrupted, cut short,
// followed by garbage, replaced by an exception or delayed, each with its own
// probability drawn from a seeded generator, so a run can be repeated.
//
// It answers every function it does not serve with exception 1 (illegal
// function), once the frame has ended and its CRC is good, and report slave
// ID (17) with the simulated PLC's identity.
//
// Paced, it keeps a real line's time on a pseudo-terminal, where bytes
// otherwise take none: a request counts as arrived when its last character
// would have, the reply starts a frame gap (plus the turnaround) after that,
// and its characters follow one another a character time apart.
//
// The line is a pseudo-terminal (openPty) or a real serial device
// (openDevice); start() serves it on a thread of its own until stop(). The
// memory accessors and the fault settings may be used from any thread while
// it runs.
#ifndef QX_TOOLS_QX_SIM_SIMULATOR_H
#define QX_TOOLS_QX_SIM_SIMULATOR_H

#include "registers/RegisterArea.h"
#include "tools/common/FaultKind.h"
#include "tools/common/LineSettings.h"
#include "tools/common/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx::sim {

// Probabilities (0 to 1) of each fault, drawn anew for every reply to a
// request addressed to one served station. A dropped reply is final; an
// exception replaces the reply; the corruptions and the delay may combine.
struct FaultRates {
    double noReply = 0;    // the request is served, its reply is never sent
    double badCrc = 0;     // one bit of the reply's CRC is flipped
    double truncated = 0;  // the reply loses 1 to length-1 bytes at its end
    double garbage = 0;    // 1 to 8 random bytes follow the reply
    double exception = 0;  // the request is refused with exception 6 (busy)
    double delay = 0;      // the reply is sent delayMs late
    int delayMs = 200;

    double& operator[](tools::FaultKind kind);
    double operator[](tools::FaultKind kind) const;
};

struct SimConfig {
    std::vector<int> stations{1}; // served stations, 1 to 247, no repeats
    bool pattern = false;         // start from patternBit/patternWord instead of zero
    FaultRates faults;
    unsigned seed = 1;            // seed of the fault generator
    bool paced = false;           // keep the line's time (see above)
    int turnaroundMs = 0;         // the PLC's time to act before it replies, 0 to 60000
    // A real line's hardware (LineQuirks.h): each request sent back before
    // its reply; paced, the reply passed on in bursts every usbLatencyMs
    // (0: none); on a pseudo-terminal, a good reply only to a host whose
    // speed and stop bits are the simulator's own, else garbled as a
    // receiver at the host's settings would hear it.
    bool echo = false;
    int usbLatencyMs = 0;
    bool strictLine = false;
    // When set, called on the serving thread with one line of text for each
    // frame: what came in, in hex, and what went out or why nothing did.
    std::function<void(const std::string&)> trace;
};

// What the simulator saw and did since start(). A frame is counted once it
// is dealt with: its reply written or dropped, a broadcast's writes made.
// Each fault counts the replies it was applied to.
struct FaultCounts {
    std::uint64_t requests = 0;    // well-formed requests to a served station or broadcast
    std::uint64_t replies = 0;     // replies written to the line, faulty ones included
    std::uint64_t noReply = 0;
    std::uint64_t badCrc = 0;
    std::uint64_t truncated = 0;
    std::uint64_t garbage = 0;
    std::uint64_t exception = 0;
    std::uint64_t delay = 0;
    std::uint64_t badFrames = 0;   // frames dropped for a bad CRC, length or format
    std::uint64_t otherStation = 0;// frames addressed to a station not served
    // The time every frame read and written takes on a real line at its
    // fastest: each frame's characters after a frame gap, in nanoseconds.
    std::uint64_t lineTimeNs = 0;

    // The replies a fault was applied to.
    std::uint64_t injected(tools::FaultKind kind) const;
};

// The reply's text to report slave ID: what the PLC says it is.
extern const char* const kPlcIdentity;

// The initial memory of --pattern, recognisable in a host's table: a word is
// 0x1000 * k + 0x100 * station + address (16 bits kept), k = 1 for AI up to
// 6 for SV in the table's order; a bit is on when address + station is a
// multiple of k + 2, k = 0 for X up to 6 for C.
bool patternBit(int station, const RegisterArea& area, int address);
std::uint16_t patternWord(int station, const RegisterArea& area, int address);

class Simulator {
public:
    explicit Simulator(SimConfig config = SimConfig());
    ~Simulator(); // stops the serving thread and closes the line
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the line before start(). A pseudo-terminal pair in raw mode: the
    // simulator keeps the master, the host opens devicePath(). A real device:
    // 8 data bits, parity 'N', 'E' or 'O', 1 or 2 stop bits. A pseudo-terminal
    // keeps no parity or stop bits: its format sets the times of the line
    // (9600 baud 8N1 without one). On failure they return false and put a
    // one-line reason. The line is checked as checkLine does.
    tools::Status openPty(const tools::LineSettings& format = tools::LineSettings());
    tools::Status openDevice(const std::string& path, const tools::LineSettings& format);
    // A serial device server's end (RTU over TCP): listens on `address`
    // (HOST:PORT, or PORT alone on 127.0.0.1; port 0 takes a free one) and
    // serves one host connection at a time, the next once it closes. The
    // format sets the line's times, as on a pseudo-terminal.
    tools::Status openTcp(const std::string& address, const tools::LineSettings& format = tools::LineSettings());
    // The pseudo-terminal's or device's path, or tcp://HOST:PORT.
    std::string devicePath() const;

    // Checks the configuration and serves the open line on a thread of its
    // own; returns once that thread is ready to take requests. Fails without
    // a line, with a bad configuration or when already running.
    tools::Status start();

    // The same two calls as a bool and a reason, as qx-host makes them until
    // it moves onto the tools' common library.
    bool openPty(const tools::LineSettings& format, std::string* error);
    bool start(std::string* error);
    // Stops and joins the serving thread; does nothing when it is not running.
    void stop();
    // False once the serving thread has ended, after stop() or a line failure
    // (then lineError() says what happened).
    bool running() const;
    std::string lineError() const;
    // True while the serving thread holds a reply back until its time: the
    // pace, the turnaround or an injected delay. What a test waits on before
    // it acts in the middle of a delay.
    bool holdingReply() const;

    // Direct memory access by element address, as the area table numbers it.
    // An unknown station, an area of the other kind or an address outside
    // the area reads as 0 and is not written; the setters then return false.
    bool bit(int station, const RegisterArea& area, int address) const;
    bool setBit(int station, const RegisterArea& area, int address, bool on);
    std::uint16_t word(int station, const RegisterArea& area, int address) const;
    bool setWord(int station, const RegisterArea& area, int address, std::uint16_t value);
    // The same by exact area name; an unknown name reads as 0.
    bool bit(int station, const char* areaName, int address) const;
    bool setBit(int station, const char* areaName, int address, bool on);
    std::uint16_t word(int station, const char* areaName, int address) const;
    bool setWord(int station, const char* areaName, int address, std::uint16_t value);

    // Fault probabilities from the next request on; values outside 0 to 1
    // (and delays outside 0 to 60000 ms) are pulled to the nearest limit.
    void setFaults(const FaultRates& rates);
    FaultCounts counts() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The line format and its check by their names of before the tools' common
// library, for qx-host until it moves onto it: LineSettings and checkLine.
using LineFormat = tools::LineSettings;
bool validFormat(const LineFormat& format, std::string* error);

} // namespace qx::sim

#endif
