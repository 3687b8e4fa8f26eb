// libmodbus as the simulator's protocol engine. The line is read by the
// simulator itself, which must see each frame's station before libmodbus does
// (libmodbus serves one station per context); each frame is then relayed
// through a socket pair to an RTU context that checks its length and CRC,
// and the reply libmodbus builds comes back through the pair, so that faults
// can be applied before it goes on the line.
#ifndef QX_TOOLS_QX_SIM_MODBUS_ENGINE_H
#define QX_TOOLS_QX_SIM_MODBUS_ENGINE_H

#include "tools/common/Result.h"

#include <modbus/modbus.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx::sim {

class ModbusEngine {
public:
    ModbusEngine() = default;
    ~ModbusEngine();
    ModbusEngine(const ModbusEngine&) = delete;
    ModbusEngine& operator=(const ModbusEngine&) = delete;

    // Sets up the context and the pair once; done when they are ready.
    tools::Status open();

    // Hands one frame to libmodbus as a request to `station` (1 to 247; a
    // broadcast frame is accepted whatever it is). True when libmodbus takes
    // it as one whole request with a good CRC; the request is then in *request.
    bool accept(const std::vector<std::uint8_t>& frame, int station, std::vector<std::uint8_t>* request);

    // The reply libmodbus builds for an accepted request from `memory`,
    // whose coils and registers it reads and writes; empty for a broadcast.
    std::vector<std::uint8_t> reply(const std::vector<std::uint8_t>& request, modbus_mapping_t* memory);
    // An exception reply with the given code.
    std::vector<std::uint8_t> exception(const std::vector<std::uint8_t>& request, unsigned code);

private:
    std::vector<std::uint8_t> takeOutput();
    void drain(int fd);

    modbus_t* context_ = nullptr;
    int engineFd_ = -1; // libmodbus's end of the pair
    int relayFd_ = -1;  // the simulator's end
};

} // namespace qx::sim

#endif
