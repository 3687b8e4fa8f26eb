/*
 * Lists the present devices of the ports class through the Setup API, taking each port's name from
 * its registry key and its description from the friendly name. The two root folders are ignored
 * here.
 */
#include "line/PortList.h"

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>

namespace qx::host {

namespace {

// A registry or device property as text.
QString text(const wchar_t* value) { return QString::fromWCharArray(value).trimmed(); }

// "COM3" of the device's registry key.
QString portName(HDEVINFO devices, SP_DEVINFO_DATA* device)
{
    const HKEY key = SetupDiOpenDevRegKey(devices, device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return QString();
    wchar_t name[256] = {};
    // Leaves the last character of the zeroed buffer unwritten, since a registry string may come
    // without its terminator.
    DWORD size = sizeof name - sizeof name[0];
    DWORD type = 0;
    const bool read = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read && type == REG_SZ ? text(name) : QString();
}

} // namespace

QList<PortInfo> listPorts(const std::string&, const std::string&)
{
    QList<PortInfo> ports;
    const HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return ports;
    SP_DEVINFO_DATA device{};
    // The Setup API requires cbSize to be set before the structure is passed in.
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const QString name = portName(devices, &device);
        // The class also holds printer ports such as LPT1; these, and devices whose name could not
        // be read, are passed over.
        if (!name.startsWith(QLatin1String("COM")))
            continue;
        wchar_t friendly[512] = {};
        // The result is not checked: on failure the zeroed buffer gives an empty description and
        // the port is still listed.
        SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                          reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof friendly[0],
                                          nullptr);
        ports.append(PortInfo{name, QString(), text(friendly)});
    }
    SetupDiDestroyDeviceInfoList(devices);
    // COM2 before COM10.
    std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
        return a.device.mid(3).toInt() < b.device.mid(3).toInt();
    });
    return ports;
}

} // namespace qx::host
