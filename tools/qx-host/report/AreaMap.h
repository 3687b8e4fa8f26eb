// The area map an engineer matches a PLC's documentation against: each
// area's element kind, Modbus functions, Modbus base and addresses, straight
// from the area table.
#ifndef QX_HOST_AREA_MAP_H
#define QX_HOST_AREA_MAP_H

#include <string>

namespace qx::host {

// A table with a header line and one line per area, each line ending in '\n'.
std::string areaMapText();

} // namespace qx::host

#endif
