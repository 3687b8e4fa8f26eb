// The serial ports of this machine with what the system knows of each, for
// --list-ports: on Linux the /dev/serial/by-id names and a USB adapter's
// vendor and product from sysfs; on Windows the COM ports with their
// friendly names.
#ifndef QX_HOST_PORT_LIST_H
#define QX_HOST_PORT_LIST_H

#include <QList>
#include <QString>

#include <string>

namespace qx::host {

struct PortInfo {
    QString device;      // what --port takes: /dev/ttyUSB0, COM3
    QString stableName;  // /dev/serial/by-id/..., which stays when adapters are plugged in another order
    QString description; // "USB 0403:6001 FTDI FT232R USB UART", a friendly name
};

// The ports, in the order of their device names. Linux reads `sysRoot` and
// `devRoot` ("/sys", "/dev"), which the tests replace with trees of their own.
QList<PortInfo> listPorts(const std::string& sysRoot = "/sys", const std::string& devRoot = "/dev");

// One line a port, or a line saying there is none.
QString portListText(const QList<PortInfo>& ports);

} // namespace qx::host

#endif
