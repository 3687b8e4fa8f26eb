/*
 * Keeps one libmodbus mapping per station and translates between area elements and Modbus
 * addresses. The constructor turns the area table into two address maps, one for bits and one for
 * words, and their lengths set the size of each station's mapping. Element access checks the area
 * first, then takes the mutex, then looks up the station. Request checks read only the address
 * maps, which are const after construction, so they need no lock.
 */
#include "tools/qx-sim/StationMemory.h"

#include "tools/qx-sim/Simulator.h"

#include <algorithm>
#include <cstring>

namespace qx::sim {

namespace {

// Position of an area among the areas of its kind, in the table's order.
int kindPosition(const RegisterArea& area)
{
    // Counts only rows of the same kind, so bit and word areas are numbered separately from 0. A
    // name not found yields the number of areas of that kind.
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
    // Stays 0 when the table has no area of this kind, which makes the address map empty.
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
    // Addresses in gaps between areas keep the -1, which covered() refuses.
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

// High byte first: 0x12, 0x34 gives 0x1234. The caller must make sure that at + 1 is within the
// frame.
std::uint16_t be16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

bool inside(const RegisterArea& area, AreaKind kind, int address)
{
    return area.kind == kind && address >= 0 && address < area.capacity;
}

} // namespace

// The first bit area sets every second element, the next every third, and the station shifts the
// phase: station 1 in the first area sets 1, 3, 5.
bool patternBit(int station, const RegisterArea& area, int address)
{
    return (address + station) % (kindPosition(area) + 2) == 0;
}

// Station 2, first word area, address 5 gives 0x1205. The cast keeps the low 16 bits, so station
// 247 at address 0 gives 0x0700, not 0x10700.
std::uint16_t patternWord(int station, const RegisterArea& area, int address)
{
    return static_cast<std::uint16_t>(0x1000 * (kindPosition(area) + 1) + 0x100 * station + address);
}

StationMemory::StationMemory(const std::vector<int>& stations, bool pattern)
    : coilArea_(areaAtAddress(AreaKind::Bit)), registerArea_(areaAtAddress(AreaKind::Word))
{
    for (int station : stations) {
        // Skipping a repeat also keeps the first mapping from being overwritten in the map and
        // leaked.
        if (station < 1 || station > 247 || serves(station))
            continue;
        modbus_mapping_t* memory = modbus_mapping_new(static_cast<int>(coilArea_.size()), 0,
                                                      static_cast<int>(registerArea_.size()), 0);
        // A failed allocation leaves the station unserved; the others are still set up.
        if (!memory)
            continue;
        stations_[station] = memory;
        if (!pattern)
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

StationMemory::~StationMemory()
{
    for (const auto& station : stations_)
        modbus_mapping_free(station.second);
}

// Takes no lock, because the element accessors call it while holding the non-recursive mutex. The
// pointer belongs to this object and dies with it.
modbus_mapping_t* StationMemory::mapping(int station) const
{
    const auto it = stations_.find(station);
    return it == stations_.end() ? nullptr : it->second;
}

bool StationMemory::bit(int station, const RegisterArea& area, int address) const
{
    if (!inside(area, AreaKind::Bit, address))
        return false;
    std::lock_guard<std::mutex> hold(mutex_);
    const modbus_mapping_t* memory = mapping(station);
    return memory && memory->tab_bits[area.modbusBase + address] != 0;
}

// Does not consult writable(): that limit applies to requests, through covered().
bool StationMemory::setBit(int station, const RegisterArea& area, int address, bool on)
{
    if (!inside(area, AreaKind::Bit, address))
        return false;
    std::lock_guard<std::mutex> hold(mutex_);
    modbus_mapping_t* memory = mapping(station);
    if (!memory)
        return false;
    memory->tab_bits[area.modbusBase + address] = on ? 1 : 0;
    return true;
}

// A stored 0 and a refused read look the same here.
std::uint16_t StationMemory::word(int station, const RegisterArea& area, int address) const
{
    if (!inside(area, AreaKind::Word, address))
        return 0;
    std::lock_guard<std::mutex> hold(mutex_);
    const modbus_mapping_t* memory = mapping(station);
    return memory ? memory->tab_registers[area.modbusBase + address] : 0;
}

bool StationMemory::setWord(int station, const RegisterArea& area, int address, std::uint16_t value)
{
    if (!inside(area, AreaKind::Word, address))
        return false;
    std::lock_guard<std::mutex> hold(mutex_);
    modbus_mapping_t* memory = mapping(station);
    if (!memory)
        return false;
    memory->tab_registers[area.modbusBase + address] = value;
    return true;
}

// Each address is checked on its own, so a range may run across adjoining areas but not over a
// gap: first 10, count 3 tests 10, 11 and 12.
bool StationMemory::covered(const std::vector<int>& map, int first, int count, bool write) const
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

bool StationMemory::addressable(const std::vector<std::uint8_t>& request) const
{
    if (request.size() < 8)
        return true; // no address in it: a function that libmodbus answers itself
    const int address = be16(request, 2);
    const int quantity = be16(request, 4);
    const auto within = [quantity](int most) { return quantity >= 1 && quantity <= most; };
    switch (request[1]) {
    case 1:  return !within(MODBUS_MAX_READ_BITS) || covered(coilArea_, address, quantity, false);
    // Bytes 4 and 5 carry the coil's value here, not a quantity, so the count is fixed at 1.
    case 5:  return covered(coilArea_, address, 1, true);
    case 15: return !within(MODBUS_MAX_WRITE_BITS) || covered(coilArea_, address, quantity, true);
    case 3:  return !within(MODBUS_MAX_READ_REGISTERS) || covered(registerArea_, address, quantity, false);
    case 6:
    case 22: return covered(registerArea_, address, 1, true);
    case 16: return !within(MODBUS_MAX_WRITE_REGISTERS) || covered(registerArea_, address, quantity, true);
    case 23: {
        // The write quantity occupies bytes 8 and 9, beyond what the first length check
        // guarantees.
        if (request.size() < 10)
            return true;
        const int writeAddress = be16(request, 6);
        const int writeQuantity = be16(request, 8);
        return !within(MODBUS_MAX_WR_READ_REGISTERS) || writeQuantity < 1 ||
               writeQuantity > MODBUS_MAX_WR_WRITE_REGISTERS ||
               (covered(registerArea_, address, quantity, false) &&
                covered(registerArea_, writeAddress, writeQuantity, true));
    }
    default: return true;
    }
}

} // namespace qx::sim
