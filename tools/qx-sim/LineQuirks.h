// What a real line's hardware does that a pseudo-terminal does not, played
// by the simulated PLC on command: a two-wire adapter that echoes each
// request, a USB adapter that passes received bytes on in bursts, and a
// line whose two ends disagree on speed or stop bits.
#ifndef QX_TOOLS_QX_SIM_LINE_QUIRKS_H
#define QX_TOOLS_QX_SIM_LINE_QUIRKS_H

#include "tools/qx-sim/SerialLine.h"

#include "tools/common/LineSettings.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qx::sim {

using Bytes = std::vector<std::uint8_t>;

// Sends the request back at once, as the adapter hears its own transmission.
bool echoRequest(SerialLine& line, const Bytes& frame, int wakeFd);

// Writes `bytes` as a USB adapter with a latency timer of `latencyMs`
// passes them on: each character, due when its last bit would have left a
// line whose frame starts at `start`, waits for the next tick of a timer
// that runs every latencyMs from `start`, and leaves with the others held.
bool writeInBursts(SerialLine& line, const Bytes& bytes, SerialLine::Clock::time_point start, int latencyMs,
                   int wakeFd);

// The speed and stop bits the program on the other side of the
// pseudo-terminal whose master is `fd` set (a pseudo-terminal keeps no
// parity, which stays 'N'); none when the terminal does not say.
std::optional<tools::LineSettings> hostLine(int fd);

// The bytes a receiver set to `heard` takes from `sent` sent at `spoken`,
// one UART sample in the middle of each of its bits: at another speed
// they come out garbled, fewer or more of them, with a character whose stop
// bit is missing read as 0 (a framing error in a raw line). When the
// settings differ in a way the samples do not show (a sender's second stop
// bit), the last byte is spoiled too, so that only the exact setting works.
Bytes asHeard(const Bytes& sent, const tools::LineSettings& spoken, const tools::LineSettings& heard);

// Whether two settings are the same as the pseudo-terminal can tell them:
// the speed and the stop bits.
bool sameLine(const tools::LineSettings& a, const tools::LineSettings& b);

} // namespace qx::sim

#endif
