/*
 * Builds the trace text for a frame, with one function for each fate it can meet. Every result
 * begins with the hex prefix made by incoming() and ends with the outcome. The functions only
 * return strings: printing is left to the caller, and no state is kept between calls.
 */
#include "tools/qx-sim/SimTrace.h"

#include "tools/common/FaultKind.h"
#include "tools/common/HexText.h"

namespace qx::sim {

namespace {

std::string incoming(tools::ByteView frame)
{
    return "in  " + tools::hexText(frame) + "  -> ";
}

// What became of a reply: " (address refused)", " (bad CRC, delay)".
std::string faultNote(const ReplyFaults& faults, bool refused)
{
    // The table's order is the order of the note. A dropped reply has no entry because traceReply
    // returns before asking for a note.
    const struct { bool on; tools::FaultKind kind; } drawn[] = {
        {faults.exception, tools::FaultKind::Exception}, {faults.badCrc, tools::FaultKind::BadCrc},
        {faults.truncated, tools::FaultKind::Truncated}, {faults.garbage, tools::FaultKind::Garbage},
        {faults.delay, tools::FaultKind::Delay},
    };
    std::string note = refused ? "address refused" : "";
    for (const auto& fault : drawn) {
        if (fault.on)
            note += (note.empty() ? "" : ", ") + std::string(tools::faultName(fault.kind).label);
    }
    return note.empty() ? note : " (" + note + ")";
}

} // namespace

std::string traceOtherStation(tools::ByteView frame, int station)
{
    return incoming(frame) + "not served here (station " + std::to_string(station) + ")";
}

std::string traceBadFrame(tools::ByteView frame)
{
    return incoming(frame) + "bad frame, dropped up to the next silence";
}

std::string traceBroadcast(tools::ByteView frame)
{
    return incoming(frame) + "broadcast to every station, no reply";
}

std::string traceReply(tools::ByteView frame, tools::ByteView reply, const ReplyFaults& faults, bool refused)
{
    // A dropped reply is reported alone, without its bytes, a refused address or other faults
    // drawn with it.
    if (faults.noReply)
        return incoming(frame) + "no reply (dropped)";
    return incoming(frame) + "out " + tools::hexText(reply) + faultNote(faults, refused);
}

} // namespace qx::sim
