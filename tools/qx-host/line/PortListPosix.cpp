#include "line/PortList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

namespace qx::host {

namespace {

QString firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}

// The USB device above a tty's device in sysfs: the first folder up that
// holds idVendor and idProduct. "USB 0403:6001 FTDI FT232R USB UART".
QString usbDescription(const QString& ttyDevice)
{
    for (QDir dir(QFileInfo(ttyDevice).canonicalFilePath()); !dir.isRoot(); dir.cdUp()) {
        if (!dir.exists(QStringLiteral("idVendor")) || !dir.exists(QStringLiteral("idProduct")))
            continue;
        QStringList parts{QStringLiteral("USB %1:%2").arg(firstLine(dir.filePath(QStringLiteral("idVendor"))),
                                                          firstLine(dir.filePath(QStringLiteral("idProduct"))))};
        for (const char* name : {"manufacturer", "product"})
            if (const QString value = firstLine(dir.filePath(QLatin1String(name))); !value.isEmpty())
                parts << value;
        return parts.join(QLatin1Char(' '));
    }
    return QString();
}

// A built-in UART the kernel knows of but found no chip for has type 0.
bool isRealPort(const QDir& tty)
{
    if (!tty.exists(QStringLiteral("device")))
        return false;
    const QString type = firstLine(tty.filePath(QStringLiteral("type")));
    return type.isEmpty() || type != QLatin1String("0");
}

// The by-id links, by the device name each points to.
QMap<QString, QString> stableNames(const QString& devRoot)
{
    QMap<QString, QString> names;
    const QDir byId(devRoot + QStringLiteral("/serial/by-id"));
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        names.insert(QFileInfo(link.canonicalFilePath()).fileName(), link.absoluteFilePath());
    return names;
}

} // namespace

QList<PortInfo> listPorts(const std::string& sysRoot, const std::string& devRoot)
{
    const QString dev = QFile::decodeName(devRoot.c_str());
    const QMap<QString, QString> stable = stableNames(dev);
    const QDir ttys(QFile::decodeName(sysRoot.c_str()) + QStringLiteral("/class/tty"));
    QList<PortInfo> ports;
    for (const QString& name : ttys.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir tty(ttys.filePath(name));
        if (!isRealPort(tty))
            continue;
        ports.append(PortInfo{dev + QLatin1Char('/') + name, stable.value(name),
                              usbDescription(tty.filePath(QStringLiteral("device")))});
    }
    return ports;
}

} // namespace qx::host
