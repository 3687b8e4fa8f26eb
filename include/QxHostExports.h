// The host interface's exported C functions, one X(name) row each, in the
// order the host binds them: the one list that the driver's export checks,
// the host console's binding and the tests expand. The build reads the rows
// too (driver/CMakeLists.txt), so keep one row a line. Declarations and the
// documentation of each function stand in Tovrena_QX_Series.h.
#ifndef QX_HOST_EXPORTS_H
#define QX_HOST_EXPORTS_H

// X(name) for each export; expand with a macro of your own taking the name.
#define QX_HOST_EXPORTS(X) \
    X(SetComInfo) \
    X(FlashLocalRegister) \
    X(RegistCallBackFuncIntf) \
    X(AddListReadVar) \
    X(AddListWriteVar) \
    X(ReCreatReadVarList) \
    X(AddListOnceReadVar) \
    X(ComCommunication) \
    X(DataCom) \
    X(GetRegisterData) \
    X(SetRegisterData) \
    X(CheckAddrCorrect) \
    X(AddrStringToInt) \
    X(AddrMutilCopy)

#endif
