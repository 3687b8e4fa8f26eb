// The library's exported C functions. Each works on the one driver object
// built when the library is loaded, and none lets an exception out: a call
// that cannot complete (out of memory) returns the value given beside it.
#include "addressing/AddressCheck.h"
#include "addressing/AddressSeries.h"
#include "driver/Driver.h"

#include "QxHostExports.h"

#include <utility>

namespace {

Tovrena_QX_Series g_driver;

// Every name of the export list is a function the public header declares.
#define QX_DECLARED(name) static_assert(sizeof(&::name) != 0, #name " is declared");
// The size of a function pointer is never 0, so the assertion itself cannot fail; a name the
// header does not declare stops the build because ::name does not resolve.
QX_HOST_EXPORTS(QX_DECLARED)
#undef QX_DECLARED

template <typename Result, typename Body>
Result guarded(Result onFailure, Body&& body) noexcept
{
    // Result comes from onFailure alone, and what body returns converts to it. The catch keeps an
    // exception from reaching noexcept, which would end the host's process through std::terminate.
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return onFailure;
    }
}

template <typename Body>
void guarded(Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

} // namespace

extern "C" {

// The three set-up calls go without guarded: they store pointers and ints, which cannot throw.
QX_EXPORT void SetComInfo(ComInfo* info)
{
    g_driver.setComInfo(info);
}

QX_EXPORT void FlashLocalRegister(int a, int b, int c)
{
    g_driver.flashLocalRegister(a, b, c);
}

QX_EXPORT void RegistCallBackFuncIntf(HostCallback callback, int context)
{
    g_driver.registerCallback(callback, context);
}

QX_EXPORT int AddListReadVar(const VarInfo* var)
{
    // A null var adds nothing and asks for the current size; the write and once-read calls below
    // do the same.
    return guarded(0, [&] { return var ? g_driver.addListReadVar(*var) : g_driver.readListSize(); });
}

QX_EXPORT int AddListWriteVar(const VarInfo* var)
{
    return guarded(0, [&] {
        return var ? g_driver.addListWriteVar(*var) : g_driver.writeListSize();
    });
}

QX_EXPORT RequestFrame* ComCommunication()
{
    // The cast makes Result a RequestFrame*; a bare nullptr would deduce std::nullptr_t, to which
    // the driver's pointer does not convert.
    return guarded(static_cast<RequestFrame*>(nullptr), [] { return g_driver.comCommunication(); });
}

QX_EXPORT int DataCom(QByteArray& reply)
{
    return guarded(0, [&] { return g_driver.dataCom(reply); });
}

QX_EXPORT int GetRegisterData(const QString& areaName, int address, int station, QByteArray& values, int count)
{
    return guarded(0, [&] { return g_driver.getRegisterData(areaName, address, station, values, count); });
}

QX_EXPORT int SetRegisterData(const QString& areaName, int address, int station, const QByteArray& data, int count)
{
    return guarded(0, [&] { return g_driver.setRegisterData(areaName, address, station, data, count); });
}

QX_EXPORT QString CheckAddrCorrect(const QString& areaName, const QString& addressText, int& address, int span,
                                   int language, int addressType)
{
    return guarded(QString(), [&] {
        return qx::checkAddress(areaName, addressText, address, span, language, addressType);
    });
}

QX_EXPORT int AddrStringToInt(const QString& /*areaName*/, const QString& addressText)
{
    // Fails with -1 because 0 is an address in its own right: addListOnceReadVar turns away only
    // negative ones. The area name has no part in the result.
    return guarded(-1, [&] { return qx::addressFromText(addressText); });
}

QX_EXPORT QString AddrMutilCopy(const QString& areaName, int startAddress, int copies, int step,
                                QStringList& addressTexts, QVector<int>& addresses, int language)
{
    return guarded(QString(), [&] {
        return qx::buildAddressSeries(areaName, startAddress, copies, step, addressTexts, addresses, language);
    });
}

QX_EXPORT int ReCreatReadVarList(const QList<AddrInfo>* vars)
{
    // A null vars counts as an empty list, so once a ComInfo is set it clears the read list and
    // returns 0.
    return guarded(0, [&] { return g_driver.reCreatReadVarList(vars ? *vars : QList<AddrInfo>()); });
}

QX_EXPORT int AddListOnceReadVar(VarInfo* var)
{
    // The host's record is passed on by reference, so addListOnceReadVar normalises that record
    // and not a copy.
    return guarded(0, [&] {
        return var ? g_driver.addListOnceReadVar(*var) : g_driver.onceReadListSize();
    });
}

} // extern "C"
