// The driver's exports as the host console sees them (hostapi/), and where
// it looks for the library.
#ifndef QX_HOST_DRIVER_API_H
#define QX_HOST_DRIVER_API_H

#include "hostapi/DriverLibrary.h"

#include <QString>

namespace qx::host {

// The library next to this program: the build tree's driver, found relative
// to the executable's folder, else the path the build recorded.
QString defaultDriverPath();

} // namespace qx::host

#endif
