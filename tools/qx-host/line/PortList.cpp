/*
 * Formats the port list, one line a port with its known parts two spaces apart; an empty list
 * gives a hint instead, so the text is never blank.
 */
#include "line/PortList.h"

#include <QStringList>

namespace qx::host {

QString portListText(const QList<PortInfo>& ports)
{
    if (ports.isEmpty())
        return QStringLiteral("no serial ports found: plug in the adapter, or check that its driver is loaded\n");
    QString text;
    for (const PortInfo& port : ports) {
        QStringList parts{port.device};
        if (!port.stableName.isEmpty())
            parts << port.stableName;
        if (!port.description.isEmpty())
            parts << port.description;
        text += parts.join(QStringLiteral("  ")) + QLatin1Char('\n');
    }
    return text;
}

} // namespace qx::host
