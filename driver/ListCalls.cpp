// The driver's read-planning calls: the rebuild of the cyclic read list and
// the filing of one-shot reads, both under listMutex_.
#include "driver/Driver.h"
#include "driver/HostFields.h"
#include "planning/OnceRead.h"
#include "planning/ReadPlan.h"

int Tovrena_QX_Series::reCreatReadVarList(const QList<AddrInfo>& vars)
{
    if (!host_.comInfo)
        return 0;
    qx::MutexLocker lock(listMutex_);
    lists_.readList.clear();
    if (vars.isEmpty())
        return 0;
    // The polling cycle starts over on the new list.
    scanCount_.store(0);
    qx::storeShared(host_.comInfo->cycleDone, 0);
    lists_.readList = qx::planReadBlocks(vars, qx::planSettings(*host_.comInfo));
    return lists_.readList.size();
}

int Tovrena_QX_Series::addListOnceReadVar(VarInfo& var)
{
    if (!host_.comInfo || var.startAddress < 0)
        return 0;
    const qx::PlanSettings settings = qx::planSettings(*host_.comInfo);
    // A request for no elements is normalised like any other but cut into
    // nothing, whatever its area would make of the count.
    const bool wanted = var.count >= 1;
    qx::normaliseOnceRead(var, settings);
    const qx::OnceReadCut cut = wanted ? qx::cutOnceRead(var, settings.blockSize) : qx::OnceReadCut{};

    qx::MutexLocker lock(listMutex_);
    qx::queueOncePieces(lists_.onceReadList, var, cut, kListLimit);
    return lists_.onceReadList.size();
}
