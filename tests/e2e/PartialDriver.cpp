// A driver file that lacks one export (DataCom), for the host console's
// check that it finds every export before it polls.
#include "Tovrena_QX_Series.h"

extern "C" {

QX_EXPORT void SetComInfo(ComInfo*) {}
QX_EXPORT void FlashLocalRegister(int, int, int) {}
QX_EXPORT void RegistCallBackFuncIntf(HostCallback, int) {}
QX_EXPORT int AddListReadVar(const VarInfo*) { return 0; }
QX_EXPORT int AddListWriteVar(const VarInfo*) { return 0; }
QX_EXPORT int ReCreatReadVarList(const QList<AddrInfo>*) { return 0; }
QX_EXPORT int AddListOnceReadVar(VarInfo*) { return 0; }
QX_EXPORT RequestFrame* ComCommunication() { return nullptr; }
QX_EXPORT int GetRegisterData(const QString&, int, int, QByteArray&, int) { return 0; }
QX_EXPORT int SetRegisterData(const QString&, int, int, const QByteArray&, int) { return 0; }
QX_EXPORT QString CheckAddrCorrect(const QString&, const QString&, int&, int, int, int) { return QString(); }
QX_EXPORT int AddrStringToInt(const QString&, const QString&) { return 0; }
QX_EXPORT QString AddrMutilCopy(const QString&, int, int, int, QStringList&, QVector<int>&, int) { return QString(); }

} // extern "C"
