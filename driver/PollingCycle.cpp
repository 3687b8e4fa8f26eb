// The polling cycle: ComCommunication picks the next entry and builds its
// frame, DataCom judges the reply, counts retries and the cycle, and
// completes the served entry.
#include "driver/Driver.h"
#include "driver/HostFields.h"
#include "modbus/ReplyCheck.h"
#include "modbus/RequestBuilder.h"

namespace {

// Requests a list may have built in a row before the next list's turn.
constexpr int kBurstLimit = 5;

enum ReportStatus : int {
    StatusDone = 1,
    StatusGivenUp = 2,
};

using KeyList = QList<QPair<int, int>>;

// Reports the head of `list` unless another piece with its key still waits
// behind it; an empty list reports nothing. A head given up while its key
// waits is remembered in `givenUp`: the key's one report says given up, so
// that a variable of which a piece never arrived is not reported done.
void notifyHead(const Tovrena_QX_Series& driver, const QList<VarInfo>& list, KeyList& givenUp, int status)
{
    if (list.isEmpty())
        return;
    const VarInfo& head = list.first();
    const QPair<int, int> key(head.category, head.itemId);
    for (auto it = list.cbegin() + 1; it != list.cend(); ++it) {
        if (it->category == head.category && it->itemId == head.itemId) {
            if (status == StatusGivenUp && !givenUp.contains(key))
                givenUp.append(key);
            return;
        }
    }
    if (givenUp.removeOne(key))
        status = StatusGivenUp;
    if (driver.hostCallback)
        driver.hostCallback(driver.comInfo->hostHandle, head.category, head.itemId, status);
}

// A write or one-shot read entry leaves its list, reported with `status`.
void finishHead(const Tovrena_QX_Series& driver, QList<VarInfo>& list, KeyList& givenUp, int status)
{
    notifyHead(driver, list, givenUp, status);
    if (!list.isEmpty())
        list.removeFirst();
}

void rotateHead(QList<VarInfo>& list)
{
    if (list.size() > 1)
        list.move(0, list.size() - 1);
}

// The write builder: the frame, then the value into the local copy unless
// the link is marked failed. An entry that gives no frame leaves its list
// at once: a write to X or AI as done (its value is only local), any other
// as given up.
void serveWrite(Tovrena_QX_Series& driver)
{
    const VarInfo& entry = driver.WriteList.first();
    const qx::BuildResult built = qx::BuildWriteRequest(entry, driver.SendQueue, *driver.comInfo);
    if (!driver.linkFailed.load(std::memory_order_relaxed))
        driver.writeLocalRegister(entry);
    if (built != qx::BuildResult::Queued) {
        const int status = built == qx::BuildResult::LocalOnly ? StatusDone : StatusGivenUp;
        finishHead(driver, driver.WriteList, driver.WriteKeysGivenUp, status);
    }
}

// A one-shot read of no area leaves its list given up; a cyclic one goes to
// the end of its list.
void serveOnceRead(Tovrena_QX_Series& driver)
{
    if (qx::BuildReadRequest(driver.OnceReadList.first(), driver.SendQueue, *driver.comInfo) != qx::BuildResult::Queued)
        finishHead(driver, driver.OnceReadList, driver.OnceReadKeysGivenUp, StatusGivenUp);
}

void serveCyclicRead(Tovrena_QX_Series& driver)
{
    if (qx::BuildReadRequest(driver.ReadList.first(), driver.SendQueue, *driver.comInfo) != qx::BuildResult::Queued)
        rotateHead(driver.ReadList);
}

// Counts a good reply towards a full cycle: more good replies in a row than
// the ReadList has entries. Runs under listMutex, as the count is compared
// with the ReadList and reset by its rebuild.
void countGoodReply(Tovrena_QX_Series& driver)
{
    int& cycleDone = driver.comInfo->cycleDone;
    if (qx::loadShared(cycleDone) != 0)
        return;
    if (driver.scanCount.fetch_add(1) + 1 > driver.ReadList.size()) {
        driver.scanCount.store(0);
        qx::storeShared(cycleDone, 1);
    }
}

// The served entry leaves or rotates its list; `result` is passed through.
int completeServedEntry(Tovrena_QX_Series& driver, int result)
{
    const int status = driver.linkFailed.load(std::memory_order_relaxed) ? StatusGivenUp : StatusDone;
    switch (driver.currentSource) {
    case SourceWriteList:
        finishHead(driver, driver.WriteList, driver.WriteKeysGivenUp, status);
        break;
    case SourceOnceReadList:
        finishHead(driver, driver.OnceReadList, driver.OnceReadKeysGivenUp, status);
        break;
    case SourceReadList:
        rotateHead(driver.ReadList);
        break;
    default:
        break;
    }
    return result;
}

} // namespace

RequestFrame* Tovrena_QX_Series::comCommunication()
{
    if (!comInfo)
        return nullptr;
    if (!SendQueue.isEmpty())
        return &SendQueue.first();

    qx::MutexLocker lock(listMutex);
    if (!WriteList.isEmpty() && writeBurst < kBurstLimit) {
        currentSource = SourceWriteList;
        serveWrite(*this);
        ++writeBurst;
    } else if (!OnceReadList.isEmpty() && onceBurst < kBurstLimit) {
        currentSource = SourceOnceReadList;
        serveOnceRead(*this);
        ++onceBurst;
    } else if (!ReadList.isEmpty()) {
        currentSource = SourceReadList;
        serveCyclicRead(*this);
        writeBurst = 0;
        onceBurst = 0;
    } else {
        writeBurst = 0;
        onceBurst = 0;
        qx::storeShared(comInfo->cycleDone, 1);
    }
    return SendQueue.isEmpty() ? nullptr : &SendQueue.first();
}

int Tovrena_QX_Series::dataCom(const QByteArray& reply)
{
    if (!comInfo || SendQueue.isEmpty())
        return 0;

    const RequestFrame& frame = SendQueue.first();
    const qx::ReplyOutcome outcome = qx::ReplyCheck(frame, reply);
    if (outcome.decode) {
        qx::MutexLocker lock(imageMutex);
        qx::ReplyDecode(frame, reply, multiStation(), RegisterImage, StationValueList);
    }

    if (outcome.code == qx::CodeSuccess) {
        linkFailed.store(false, std::memory_order_relaxed);
        SendQueue.removeFirst();
        // Wraps rather than overflows whatever count the host left behind.
        comInfo->framesDone = static_cast<int>(static_cast<quint32>(comInfo->framesDone) + 1u);
        if (comInfo->framesDone < comInfo->framesTotal)
            return outcome.code;
        qx::MutexLocker lock(listMutex);
        countGoodReply(*this);
        return completeServedEntry(*this, outcome.code);
    }

    scanCount.store(0);
    qx::storeShared(comInfo->cycleDone, 0);
    // Counted on 64 bits so that no count the host left behind can overflow.
    const qint64 failures = qint64{comInfo->retryCount} + 1;
    if (failures <= comInfo->retryLimit) {
        comInfo->retryCount = static_cast<int>(failures);
        return 0;
    }
    comInfo->retryCount = 0;
    SendQueue.clear();
    linkFailed.store(true, std::memory_order_relaxed);
    qx::MutexLocker lock(listMutex);
    return completeServedEntry(*this, outcome.code);
}
