#include "DriverApi.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qx::host {

namespace {

// Resolves one export by its unmangled name into `slot`.
template <typename Fn>
bool bind(QLibrary& library, const char* name, Fn& slot, QString* error)
{
    slot = reinterpret_cast<Fn>(library.resolve(name));
    if (!slot && error)
        *error = QStringLiteral("driver %1 lacks the export %2: build the driver or pass --driver with the right file")
                     .arg(library.fileName(), QLatin1String(name));
    return slot != nullptr;
}

bool bindAll(QLibrary& library, DriverApi& api, QString* error)
{
    return bind(library, "SetComInfo", api.SetComInfo, error)
        && bind(library, "FlashLocalRegister", api.FlashLocalRegister, error)
        && bind(library, "RegistCallBackFuncIntf", api.RegistCallBackFuncIntf, error)
        && bind(library, "AddListReadVar", api.AddListReadVar, error)
        && bind(library, "AddListWriteVar", api.AddListWriteVar, error)
        && bind(library, "ReCreatReadVarList", api.ReCreatReadVarList, error)
        && bind(library, "AddListOnceReadVar", api.AddListOnceReadVar, error)
        && bind(library, "ComCommunication", api.ComCommunication, error)
        && bind(library, "DataCom", api.DataCom, error)
        && bind(library, "GetRegisterData", api.GetRegisterData, error)
        && bind(library, "SetRegisterData", api.SetRegisterData, error)
        && bind(library, "CheckAddrCorrect", api.CheckAddrCorrect, error)
        && bind(library, "AddrStringToInt", api.AddrStringToInt, error)
        && bind(library, "AddrMutilCopy", api.AddrMutilCopy, error);
}

} // namespace

std::unique_ptr<DriverLibrary> DriverLibrary::load(const QString& path, QString* error)
{
    std::unique_ptr<DriverLibrary> driver(new DriverLibrary);
    driver->library_.setFileName(path);
    if (!driver->library_.load()) {
        if (error)
            *error = QStringLiteral("cannot load the driver %1: %2").arg(path, driver->library_.errorString());
        return nullptr;
    }
    if (!bindAll(driver->library_, driver->api_, error))
        return nullptr;
    return driver;
}

DriverLibrary::~DriverLibrary()
{
    library_.unload();
}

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
