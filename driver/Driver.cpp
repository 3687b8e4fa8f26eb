/*
 * Keeps what the host lends and registers in host_, for the other calls to use. Single entries go
 * onto the read and write lists as the records qx::ownedRecord returns. setComInfo has to run
 * before the planning calls in driver/ListCalls.cpp, which return 0 while host_.comInfo is null.
 */
#include "driver/Driver.h"
#include "registers/OwnedCopy.h"

Tovrena_QX_Series::Tovrena_QX_Series() = default;
Tovrena_QX_Series::~Tovrena_QX_Series() = default;

void Tovrena_QX_Series::setComInfo(ComInfo* info)
{
    host_.comInfo = info;
    if (info) {
        info->hostState1 = 0;
        info->hostState2 = 0;
    }
}

void Tovrena_QX_Series::flashLocalRegister(int a, int b, int c)
{
    host_.localRegisterArgs[0] = a;
    host_.localRegisterArgs[1] = b;
    host_.localRegisterArgs[2] = c;
}

void Tovrena_QX_Series::registerCallback(HostCallback callback, int context)
{
    host_.callback = callback;
    host_.callbackContext = context;
}

int Tovrena_QX_Series::addListReadVar(const VarInfo& var)
{
    lists_.readList.append(qx::ownedRecord(var));
    return lists_.readList.size();
}

int Tovrena_QX_Series::addListWriteVar(const VarInfo& var)
{
    qx::MutexLocker lock(listMutex_);
    // A list already at kListLimit drops the entry, and the caller gets the unchanged size.
    if (lists_.writeList.size() < kListLimit)
        lists_.writeList.append(qx::ownedRecord(var));
    return lists_.writeList.size();
}

int Tovrena_QX_Series::readListSize() const
{
    return lists_.readList.size();
}

int Tovrena_QX_Series::writeListSize()
{
    qx::MutexLocker lock(listMutex_);
    return lists_.writeList.size();
}

int Tovrena_QX_Series::onceReadListSize()
{
    qx::MutexLocker lock(listMutex_);
    return lists_.onceReadList.size();
}
