/*
 * Picks the driver file: the library beside the executable when it exists, otherwise the path
 * compiled in, which is returned without a check that it exists.
 */
#include "DriverApi.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qx::host {

QString defaultDriverPath()
{
    if (QCoreApplication::instance()) {
        const QString besideProgram =
            QCoreApplication::applicationDirPath() + QLatin1Char('/') + QStringLiteral(QX_HOST_DRIVER_RELATIVE);
        if (QFileInfo::exists(besideProgram))
            return QFileInfo(besideProgram).canonicalFilePath();
    }
    return QStringLiteral(QX_HOST_DRIVER_BUILT);
}

} // namespace qx::host
