// Every served station's coils and holding registers in libmodbus's layout:
// coil (or register) modbusBase + n is element n of a bit (or word) area,
// sized from the area table. Addresses between the areas exist in the
// layout but belong to no area; addressable() tells requests that name them.
#ifndef QX_TOOLS_QX_SIM_STATION_MEMORY_H
#define QX_TOOLS_QX_SIM_STATION_MEMORY_H

#include "registers/RegisterArea.h"

#include <modbus/modbus.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace qx::sim {

class StationMemory {
public:
    // One zeroed (or patterned) memory for each station from 1 to 247; other
    // numbers and repeats get none.
    StationMemory(const std::vector<int>& stations, bool pattern);
    ~StationMemory();
    StationMemory(const StationMemory&) = delete;
    StationMemory& operator=(const StationMemory&) = delete;

    bool serves(int station) const { return stations_.count(station) != 0; }

    // The lock over every station's memory, and the memory itself for
    // libmodbus to serve a request from (null for a station not served).
    std::mutex& lock() const { return mutex_; }
    modbus_mapping_t* mapping(int station) const;
    const std::map<int, modbus_mapping_t*>& all() const { return stations_; }

    // Element access, locked: outside the area or the stations reads as 0
    // (false) and writes nothing (the setters return false).
    bool bit(int station, const RegisterArea& area, int address) const;
    bool setBit(int station, const RegisterArea& area, int address, bool on);
    std::uint16_t word(int station, const RegisterArea& area, int address) const;
    bool setWord(int station, const RegisterArea& area, int address, std::uint16_t value);

    // Whether a request names only elements of areas, and for a write only
    // of writable areas. Other functions and quantities beyond Modbus's
    // limits pass: libmodbus refuses those itself.
    bool addressable(const std::vector<std::uint8_t>& request) const;

private:
    bool covered(const std::vector<int>& map, int first, int count, bool write) const;

    std::map<int, modbus_mapping_t*> stations_;
    mutable std::mutex mutex_;
    const std::vector<int> coilArea_;     // area index at each coil address, or -1
    const std::vector<int> registerArea_; // the same for holding registers
};

} // namespace qx::sim

#endif
