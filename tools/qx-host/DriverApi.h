// The driver's exports as the host sees them: function pointers resolved by
// their C names from the library file, typed from the public header alone.
#ifndef QX_HOST_DRIVER_API_H
#define QX_HOST_DRIVER_API_H

#include "Tovrena_QX_Series.h"

#include <QLibrary>
#include <QString>

#include <memory>

namespace qx::host {

struct DriverApi {
    decltype(&::SetComInfo) SetComInfo = nullptr;
    decltype(&::FlashLocalRegister) FlashLocalRegister = nullptr;
    decltype(&::RegistCallBackFuncIntf) RegistCallBackFuncIntf = nullptr;
    decltype(&::AddListReadVar) AddListReadVar = nullptr;
    decltype(&::AddListWriteVar) AddListWriteVar = nullptr;
    decltype(&::ReCreatReadVarList) ReCreatReadVarList = nullptr;
    decltype(&::AddListOnceReadVar) AddListOnceReadVar = nullptr;
    decltype(&::ComCommunication) ComCommunication = nullptr;
    decltype(&::DataCom) DataCom = nullptr;
    decltype(&::GetRegisterData) GetRegisterData = nullptr;
    decltype(&::SetRegisterData) SetRegisterData = nullptr;
    decltype(&::CheckAddrCorrect) CheckAddrCorrect = nullptr;
    decltype(&::AddrStringToInt) AddrStringToInt = nullptr;
    decltype(&::AddrMutilCopy) AddrMutilCopy = nullptr;
};

// The loaded library with its resolved exports. The library stays loaded for
// the object's life; unloading it destroys the driver's state.
class DriverLibrary {
public:
    // Loads `path` and resolves every export; null with a one-line reason in
    // `error` when the file cannot be loaded or an export is missing.
    static std::unique_ptr<DriverLibrary> load(const QString& path, QString* error);

    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    const DriverApi& api() const { return api_; }
    QString fileName() const { return library_.fileName(); }

private:
    DriverLibrary() = default;

    QLibrary library_;
    DriverApi api_;
};

// The library next to this program: the build tree's driver, found relative
// to the executable's folder, else the path the build recorded.
QString defaultDriverPath();

} // namespace qx::host

#endif
