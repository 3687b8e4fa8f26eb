#include "driver/Driver.h"

Tovrena_QX_Series::Tovrena_QX_Series() = default;
Tovrena_QX_Series::~Tovrena_QX_Series() = default;

void Tovrena_QX_Series::setComInfo(ComInfo* info)
{
    comInfo = info;
    if (info) {
        info->hostState1 = 0;
        info->hostState2 = 0;
    }
}

void Tovrena_QX_Series::flashLocalRegister(int a, int b, int c)
{
    localRegisterArgs[0] = a;
    localRegisterArgs[1] = b;
    localRegisterArgs[2] = c;
}

void Tovrena_QX_Series::registerCallback(HostCallback callback, int context)
{
    hostCallback = callback;
    callbackContext = context;
}

int Tovrena_QX_Series::addListReadVar(const VarInfo& var)
{
    ReadList.append(var);
    return ReadList.size();
}

int Tovrena_QX_Series::addListWriteVar(const VarInfo& var)
{
    qx::MutexLocker lock(listMutex);
    if (WriteList.size() < kListLimit)
        WriteList.append(var);
    return WriteList.size();
}
