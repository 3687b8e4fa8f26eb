// The polling cycle: ComCommunication picks the next entry and builds its
// frame, DataCom judges the reply, counts retries and the cycle, and
// completes the served entry.
#include "driver/Driver.h"
#include "driver/HostFields.h"
#include "modbus/ReplyCheck.h"
#include "modbus/ReplyDecode.h"
#include "modbus/RequestBuilder.h"

namespace {

// Requests a list may have built in a row before the next list's turn.
constexpr int kBurstLimit = 5;

enum ReportStatus : int {
    StatusDone = QxReportDone,
    StatusGivenUp = QxReportGivenUp,
};

void rotateHead(QList<VarInfo>& list)
{
    if (list.size() > 1)
        list.move(0, list.size() - 1);
}

} // namespace

// Reports the head of `list` unless another piece with its key still waits
// behind it; an empty list reports nothing. A head given up while its key
// waits is remembered in `givenUp`: the key's one report says given up, so
// that a variable of which a piece never arrived is not reported done.
void Tovrena_QX_Series::notifyHead(const QList<VarInfo>& list, KeyList& givenUp, int status)
{
    if (list.isEmpty())
        return;
    const VarInfo& head = list.first();
    const QPair<int, int> key(head.category, head.itemId);
    for (auto it = list.constBegin() + 1; it != list.constEnd(); ++it) {
        if (it->category == head.category && it->itemId == head.itemId) {
            if (status == StatusGivenUp && !givenUp.contains(key))
                givenUp.append(key);
            return;
        }
    }
    if (givenUp.removeOne(key))
        status = StatusGivenUp;
    if (host_.callback)
        host_.callback(host_.comInfo->hostHandle, head.category, head.itemId, status);
}

// A write or one-shot read entry leaves its list, reported with `status`.
void Tovrena_QX_Series::finishHead(QList<VarInfo>& list, KeyList& givenUp, int status)
{
    notifyHead(list, givenUp, status);
    if (!list.isEmpty())
        list.removeFirst();
}

// The write builder: the frame, and the value into the local copy as
// mirrorsWrite decides. An entry that gives no frame leaves its list at
// once: a write to X or AI as done (its value is only local), any other as
// given up.
void Tovrena_QX_Series::serveWrite()
{
    const VarInfo& entry = lists_.writeList.first();
    const qx::BuildResult built = qx::BuildWriteRequest(entry, polling_.sendQueue, *host_.comInfo);
    if (mirrorsWrite(WriteStage::Built))
        writeLocalRegister(entry);
    if (built != qx::BuildResult::Queued) {
        const int status = built == qx::BuildResult::LocalOnly ? StatusDone : StatusGivenUp;
        finishHead(lists_.writeList, lists_.writeKeysGivenUp, status);
    }
}

// A one-shot read of no area leaves its list given up; a cyclic one goes to
// the end of its list.
void Tovrena_QX_Series::serveOnceRead()
{
    if (qx::BuildReadRequest(lists_.onceReadList.first(), polling_.sendQueue, *host_.comInfo)
        != qx::BuildResult::Queued)
        finishHead(lists_.onceReadList, lists_.onceReadKeysGivenUp, StatusGivenUp);
}

void Tovrena_QX_Series::serveCyclicRead()
{
    if (qx::BuildReadRequest(lists_.readList.first(), polling_.sendQueue, *host_.comInfo) != qx::BuildResult::Queued)
        rotateHead(lists_.readList);
}

// Counts a good reply towards a full cycle: more good replies in a row than
// the ReadList has entries. Runs under listMutex_, as the count is compared
// with the ReadList and reset by its rebuild.
void Tovrena_QX_Series::countGoodReply()
{
    int& cycleDone = host_.comInfo->cycleDone;
    if (qx::loadShared(cycleDone) != 0)
        return;
    if (scanCount_.fetch_add(1) + 1 > lists_.readList.size()) {
        scanCount_.store(0);
        qx::storeShared(cycleDone, 1);
    }
}

// The served entry leaves or rotates its list; `result` is passed through.
int Tovrena_QX_Series::completeServedEntry(int result)
{
    const int status = linkFailed() ? StatusGivenUp : StatusDone;
    switch (polling_.currentSource) {
    case SourceWriteList:
        finishHead(lists_.writeList, lists_.writeKeysGivenUp, status);
        break;
    case SourceOnceReadList:
        finishHead(lists_.onceReadList, lists_.onceReadKeysGivenUp, status);
        break;
    case SourceReadList:
        rotateHead(lists_.readList);
        break;
    case SourceNone:
        break;
    }
    return result;
}

RequestFrame* Tovrena_QX_Series::comCommunication()
{
    if (!host_.comInfo)
        return nullptr;
    QList<RequestFrame>& queue = polling_.sendQueue;
    if (!queue.isEmpty())
        return &queue.first();

    qx::MutexLocker lock(listMutex_);
    if (!lists_.writeList.isEmpty() && polling_.writeBurst < kBurstLimit) {
        polling_.currentSource = SourceWriteList;
        serveWrite();
        ++polling_.writeBurst;
    } else if (!lists_.onceReadList.isEmpty() && polling_.onceBurst < kBurstLimit) {
        polling_.currentSource = SourceOnceReadList;
        serveOnceRead();
        ++polling_.onceBurst;
    } else if (!lists_.readList.isEmpty()) {
        polling_.currentSource = SourceReadList;
        serveCyclicRead();
        polling_.writeBurst = 0;
        polling_.onceBurst = 0;
    } else {
        polling_.writeBurst = 0;
        polling_.onceBurst = 0;
        qx::storeShared(host_.comInfo->cycleDone, 1);
    }
    return queue.isEmpty() ? nullptr : &queue.first();
}

int Tovrena_QX_Series::dataCom(const QByteArray& reply)
{
    ComInfo* info = host_.comInfo;
    QList<RequestFrame>& queue = polling_.sendQueue;
    if (!info || queue.isEmpty())
        return QxRetryPending;

    const RequestFrame& frame = queue.first();
    const qx::ReplyOutcome outcome = qx::ReplyCheck(frame, reply);
    if (outcome.decode) {
        qx::MutexLocker lock(imageMutex_);
        qx::ReplyDecode(frame, reply, multiStation(), values_.image, values_.stations);
    }

    if (outcome.code == qx::CodeSuccess) {
        linkFailed_.store(false, std::memory_order_relaxed);
        queue.removeFirst();
        // Wraps rather than overflows whatever count the host left behind.
        info->framesDone = static_cast<int>(static_cast<quint32>(info->framesDone) + 1u);
        // The builders queue one frame per entry (framesTotal 1), so this
        // returns early only when the host set the counts itself. The two
        // counts are part of the host interface, which lets an entry's frame
        // set hold more than one frame: its entry completes with the last.
        if (info->framesDone < info->framesTotal)
            return outcome.code;
        qx::MutexLocker lock(listMutex_);
        countGoodReply();
        return completeServedEntry(outcome.code);
    }

    scanCount_.store(0);
    qx::storeShared(info->cycleDone, 0);
    // Counted on 64 bits so that no count the host left behind can overflow.
    const qint64 failures = qint64{info->retryCount} + 1;
    if (failures <= info->retryLimit) {
        info->retryCount = static_cast<int>(failures);
        return QxRetryPending;
    }
    info->retryCount = 0;
    queue.clear();
    linkFailed_.store(true, std::memory_order_relaxed);
    qx::MutexLocker lock(listMutex_);
    return completeServedEntry(outcome.code);
}
