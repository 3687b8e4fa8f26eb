/*
 * Picks the driver library's path: the first of two candidates beside the program that exists,
 * made canonical, else the path recorded at build time, returned unchecked. Without a
 * QCoreApplication only that last one applies.
 */
#include "exchange/DriverApi.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qx::host {

QString defaultDriverPath()
{
    if (QCoreApplication::instance()) {
        // The build tree's layout, then the installed one.
        for (const QString& relative : {QStringLiteral(QX_HOST_DRIVER_RELATIVE), QStringLiteral(QX_HOST_DRIVER_INSTALLED)}) {
            const QString besideProgram = QCoreApplication::applicationDirPath() + QLatin1Char('/') + relative;
            if (QFileInfo(besideProgram).exists())
                return QFileInfo(besideProgram).canonicalFilePath();
        }
    }
    return QStringLiteral(QX_HOST_DRIVER_BUILT);
}

} // namespace qx::host
