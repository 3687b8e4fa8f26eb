/*
 * Builds whole RTU reply frames for requests that are not answered from a station's memory.
 * servedFromMemory sorts the function codes; identityReply and illegalFunctionReply lay out the
 * bytes and close them with withCrc.
 */
#include "tools/qx-sim/FixedReplies.h"

#include "tools/qx-sim/Simulator.h"

#include "tools/common/FrameView.h"

#include <cstring>

namespace qx::sim {

const char* const kPlcIdentity = "QX series PLC (simulated)";

namespace {

constexpr std::uint8_t kIllegalFunction = 1;

std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> bytes)
{
    const std::uint16_t crc = tools::frameCrc(bytes);
    // Modbus RTU sends the CRC low byte first: 0x1234 goes out as 0x34, 0x12.
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

} // namespace

bool servedFromMemory(int function)
{
    switch (function) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 15: case 16: case 22: case 23:
        return true;
    default:
        return false;
    }
}

std::vector<std::uint8_t> identityReply(int station)
{
    const std::size_t length = std::strlen(kPlcIdentity);
    // The byte count covers the slave ID, the run indicator and the text, here 2 + 25 = 27, and
    // must fit one byte.
    std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(station), kReportSlaveId,
                                    static_cast<std::uint8_t>(2 + length), static_cast<std::uint8_t>(station), 0xFF};
    reply.insert(reply.end(), kPlcIdentity, kPlcIdentity + length);
    return withCrc(reply);
}

std::vector<std::uint8_t> illegalFunctionReply(int station, int function)
{
    return withCrc({static_cast<std::uint8_t>(station),
                    static_cast<std::uint8_t>(function | tools::FrameView::kExceptionBit), kIllegalFunction});
}

} // namespace qx::sim
