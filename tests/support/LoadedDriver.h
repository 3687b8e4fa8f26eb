// The driver library loaded by file name, as the host loads it, with every
// export resolved by its unmangled name. Tests of the exported surface call
// the library through this, so they see what the host sees: the shared
// library's own driver object, not the one of the core they are linked with.
// The library's path comes from QX_DRIVER_LIBRARY (set by the build).
#ifndef QX_TESTS_SUPPORT_LOADED_DRIVER_H
#define QX_TESTS_SUPPORT_LOADED_DRIVER_H

#include "Tovrena_QX_Series.h"

#include <QLibrary>
#include <QString>

#include <stdexcept>
#include <string>

namespace qxtest {

class LoadedDriver {
public:
    LoadedDriver() : library_(QStringLiteral(QX_DRIVER_LIBRARY))
    {
        if (!library_.load())
            throw std::runtime_error("cannot load " + library_.errorString().toStdString());
        bind(SetComInfo, "SetComInfo");
        bind(FlashLocalRegister, "FlashLocalRegister");
        bind(RegistCallBackFuncIntf, "RegistCallBackFuncIntf");
        bind(AddListReadVar, "AddListReadVar");
        bind(AddListWriteVar, "AddListWriteVar");
        bind(ReCreatReadVarList, "ReCreatReadVarList");
        bind(AddListOnceReadVar, "AddListOnceReadVar");
        bind(ComCommunication, "ComCommunication");
        bind(DataCom, "DataCom");
        bind(GetRegisterData, "GetRegisterData");
        bind(SetRegisterData, "SetRegisterData");
        bind(CheckAddrCorrect, "CheckAddrCorrect");
        bind(AddrStringToInt, "AddrStringToInt");
        bind(AddrMutilCopy, "AddrMutilCopy");
    }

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

private:
    template <typename Fn>
    void bind(Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn>(library_.resolve(name));
        if (!fn)
            throw std::runtime_error(std::string("the driver lacks the export ") + name);
    }

    QLibrary library_;
};

} // namespace qxtest

#endif
