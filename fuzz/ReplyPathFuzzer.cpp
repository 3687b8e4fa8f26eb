// Fuzz target: the polling cycle fed whatever bytes the line brings.
//
// The input is a little program for one driver object: ComInfo settings,
// then steps that file write, one-shot and cyclic read entries of every kind
// (function 1, 3, 5, 6 and 16 frames, broadcasts, single and multi station),
// change settings, and exchange frames with replies that are empty, random,
// random with a right CRC, sound, or sound but damaged. At the end every
// write and one-shot entry is polled to completion.
//
// Checked after every step: each frame's bytes, length and CRC; DataCom's
// result against the length-and-CRC rule with the shared retry count; which
// entry left which list; decoded data against the reply; list bounds; every
// completion report; and that no entry is lost without one.
#include "FuzzSupport.h"
#include "ImageWatch.h"
#include "driver/DriverTestAccess.h"

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace {

using qxfuzz::FuzzInput;

// Steps one input may take, so that every input runs in milliseconds.
constexpr int kMaxSteps = 200;
constexpr int kBurstLimit = 5;

using Key = std::pair<int, int>; // category, itemId

// Completion reports seen during one run.
struct Reports {
    const ComInfo* comInfo = nullptr;
    bool polling = false; // inside ComCommunication or DataCom
    std::map<Key, int> count;
    int total = 0;
    Key last{};
    int lastStatus = 0;
};
Reports* g_reports = nullptr;

void onReport(int hostHandle, int category, int itemId, int status)
{
    QX_FUZZ_CHECK(g_reports != nullptr && g_reports->polling);
    QX_FUZZ_CHECK(hostHandle == g_reports->comInfo->hostHandle);
    QX_FUZZ_CHECK(status == 1 || status == 2);
    ++g_reports->count[{category, itemId}];
    ++g_reports->total;
    g_reports->last = {category, itemId};
    g_reports->lastStatus = status;
}

Key keyOf(const VarInfo& var) { return {var.category, var.itemId}; }

bool holdsKey(const QList<VarInfo>& list, const Key& key)
{
    for (const VarInfo& var : list)
        if (keyOf(var) == key)
            return true;
    return false;
}

int categoryOffset(int category) { return category >= 0 && category <= 11 ? category : 0; }

// What ReplyCheck must make of `reply`: its length against the frame's,
// then the CRC, then the entry's access.
int expectedCheck(const RequestFrame& frame, const QByteArray& reply)
{
    const int c = categoryOffset(frame.varInfo.category);
    if (reply.isEmpty() && frame.replyLength != 0)
        return 41 + c;
    if (reply.size() != frame.replyLength)
        return 71 + c;
    if (frame.varInfo.station == 0 && reply.isEmpty())
        return 1;
    if (!qxfuzz::crcHolds(reply))
        return 11 + c;
    return frame.varInfo.access == 0 || frame.varInfo.access == 1 ? 1 : 11 + c;
}

int station(FuzzInput& in)
{
    const int pick = in.byte() % 8;
    if (pick < 6)
        return pick; // 0 is the broadcast
    return pick == 6 ? in.byte() : in.i32();
}

// The host's keys, from a small range so that pieces share them.
void keys(FuzzInput& in, VarInfo& var)
{
    var.category = in.byte() % 14 - 1;
    var.itemId = in.byte() % 8;
}

// 0 read, 1 write, now and then the other one or any number.
int access(FuzzInput& in, int usual)
{
    const int pick = in.byte() % 16;
    if (pick == 15)
        return in.i32();
    return pick == 14 ? 1 - usual : usual;
}

class ReplyRun {
public:
    explicit ReplyRun(FuzzInput& in) : in_(in)
    {
        info_.blockSize = in.number();
        info_.defaultStation = station(in);
        info_.retryLimit = in.signedByte() % 8;
        info_.retryCount = in.signedByte() % 8;
        info_.multiStation = in.byte() % 2;
        info_.runMode = 2;
        info_.hostHandle = in.i32();
        info_.comRef1 = in.signedByte();
        reports_.comInfo = &info_;
        g_reports = &reports_;
        driver_.setComInfo(&info_);
        driver_.registerCallback(onReport, 0);
    }
    ~ReplyRun() { g_reports = nullptr; }
    ReplyRun(const ReplyRun&) = delete;
    ReplyRun& operator=(const ReplyRun&) = delete;

    void run()
    {
        for (int step = 0; step < kMaxSteps && !in_.exhausted(); ++step)
            takeStep();
        drain();
    }

private:
    void takeStep()
    {
        switch (in_.byte() % 10) {
        case 0: fileWrite(); break;
        case 1: fileCyclicRead(); break;
        case 2: fileOnceRead(); break;
        case 3: exchange(in_.byte()); break;
        case 4: changeSettings(); break;
        case 5: setValues(); break;
        case 6: rebuildReadList(); break;
        case 7: answerUnasked(); break;
        case 8: withoutComInfo(); break;
        default:
            for (int n = in_.byte() % 8; n >= 0; --n)
                exchange(3);
            break;
        }
        checkLists();
    }

    VarInfo entry(int usualAccess)
    {
        VarInfo var;
        keys(in_, var);
        var.access = access(in_, usualAccess);
        var.areaName = in_.areaName();
        var.startAddress = in_.number();
        var.station = station(in_);
        var.count = in_.number();
        return var;
    }

    void fileWrite()
    {
        VarInfo var = entry(1);
        var.data = in_.bytes(64);
        const int before = inside_.writeList().size();
        const int result = driver_.addListWriteVar(var);
        QX_FUZZ_CHECK(result == inside_.writeList().size());
        QX_FUZZ_CHECK(result == (before < kListLimit ? before + 1 : kListLimit));
        filed_[{var.category, var.itemId}] += result - before;
    }

    void fileCyclicRead()
    {
        const int before = inside_.readList().size();
        QX_FUZZ_CHECK(driver_.addListReadVar(entry(0)) == before + 1);
    }

    void fileOnceRead()
    {
        VarInfo var = entry(0);
        const VarInfo asGiven = var;
        const int before = inside_.onceReadList().size();
        const int result = driver_.addListOnceReadVar(var);
        if (asGiven.startAddress < 0) {
            QX_FUZZ_CHECK(result == 0 && inside_.onceReadList().size() == before);
            return;
        }
        QX_FUZZ_CHECK(result == inside_.onceReadList().size() && result >= before);
        filed_[{asGiven.category, asGiven.itemId}] += result - before;
    }

    void setValues()
    {
        const QString area = in_.areaName();
        const int address = in_.number();
        const int at = station(in_);
        const int count = in_.byte() % 40 - 4;
        const QByteArray data = in_.bytes(96);
        const int before = inside_.writeList().size();
        const int result = driver_.setRegisterData(area, address, at, data, count);
        QX_FUZZ_CHECK(result >= 0 && result <= kListLimit);
        filed_[{0, -1}] += inside_.writeList().size() - before;
    }

    void rebuildReadList()
    {
        QList<AddrInfo> vars;
        for (int n = in_.byte() % 5; n > 0; --n) {
            AddrInfo var;
            var.areaName = in_.areaName();
            var.startAddress = in_.number();
            var.count = in_.number();
            var.station = in_.byte();
            vars.append(var);
        }
        QX_FUZZ_CHECK(driver_.reCreatReadVarList(vars) == inside_.readList().size());
    }

    void changeSettings()
    {
        switch (in_.byte() % 8) {
        case 0: info_.blockSize = in_.number(); break;
        case 1: info_.defaultStation = station(in_); break;
        case 2: info_.retryLimit = in_.signedByte() % 8; break;
        case 3: info_.retryCount = in_.signedByte() % 8; break;
        case 4: info_.multiStation = in_.byte() % 2; break;
        // The frame counters are the driver's, but the host may scribble
        // on them between a request and its reply.
        case 5: info_.framesDone = in_.number(); break;
        case 6: info_.framesTotal = in_.number(); break;
        default: info_.hostHandle = in_.i32(); break;
        }
    }

    // The reply the step asks for: none, random bytes (with or without a
    // right CRC), a sound one, or a sound one damaged in one byte or cut
    // short or made longer by one.
    QByteArray reply(const RequestFrame& frame, int kind)
    {
        switch (kind % 8) {
        case 0: return QByteArray();
        case 1: return in_.bytes(300);
        case 2: return qxfuzz::withCrc(in_.bytes(300));
        case 6: {
            QByteArray bytes = qxfuzz::goodReply(frame, in_.bytes(300));
            if (!bytes.isEmpty())
                bytes[in_.u16() % bytes.size()] = static_cast<char>(in_.byte() | 1);
            return bytes;
        }
        case 7: {
            QByteArray bytes = qxfuzz::goodReply(frame, in_.bytes(300));
            if (in_.byte() % 2 == 0)
                bytes.chop(1);
            else
                bytes.append(static_cast<char>(in_.byte()));
            return bytes;
        }
        default: return qxfuzz::goodReply(frame, in_.bytes(300));
        }
    }

    // One exchange: the next frame and its reply.
    void exchange(int kind)
    {
        RequestFrame* frame = nextFrame();
        if (!frame)
            return;
        if (kind >= 0x80) {
            scribble(*frame);
            scribbled_ = true;
        }
        answer(*frame, reply(*frame, kind));
    }

    // A faulty host writes into the frame it was lent: whatever its reply
    // fields and its entry copy then say, the reply is judged by them and
    // decoded only inside the reply and the area.
    void scribble(RequestFrame& frame)
    {
        for (int n = in_.byte() % 4; n >= 0; --n) {
            switch (in_.byte() % 7) {
            case 0: frame.replyLength = in_.number(); break;
            case 1: frame.replyDataOffset = in_.number(); break;
            case 2: frame.replyDataBytes = in_.number(); break;
            case 3: frame.varInfo.startAddress = in_.number(); break;
            case 4: frame.varInfo.access = access(in_, frame.varInfo.access); break;
            case 5: frame.varInfo.areaName = in_.areaName(); break;
            default: frame.varInfo.station = station(in_); break;
            }
        }
    }

    // DataCom with no frame handed out is a fault of the host: it is
    // answered 0 and changes nothing.
    void answerUnasked()
    {
        const QByteArray bytes = in_.bytes(300);
        if (!inside_.sendQueue().isEmpty()) {
            answer(inside_.sendQueue().first(), bytes);
            return;
        }
        const ComInfo before = info_;
        const int sizes[] = {inside_.readList().size(), inside_.writeList().size(), inside_.onceReadList().size()};
        reports_.polling = true;
        QX_FUZZ_CHECK(driver_.dataCom(bytes) == 0);
        reports_.polling = false;
        QX_FUZZ_CHECK(std::memcmp(&before, &info_, sizeof info_) == 0);
        QX_FUZZ_CHECK(inside_.readList().size() == sizes[0] && inside_.writeList().size() == sizes[1]
                      && inside_.onceReadList().size() == sizes[2]);
    }

    // Calls made before SetComInfo (a fault of the host) have defined
    // results and leave the lists alone.
    void withoutComInfo()
    {
        driver_.setComInfo(nullptr);
        const int sizes[] = {inside_.readList().size(), inside_.writeList().size(), inside_.onceReadList().size()};
        VarInfo var = entry(0);
        QByteArray values;
        QX_FUZZ_CHECK(driver_.addListOnceReadVar(var) == 0);
        QX_FUZZ_CHECK(driver_.reCreatReadVarList(QList<AddrInfo>{AddrInfo{}}) == 0);
        const int result = driver_.setRegisterData(var.areaName, var.startAddress, var.station, var.data, var.count % 64);
        QX_FUZZ_CHECK(result == (var.startAddress < 0 ? 0 : 1));
        driver_.getRegisterData(var.areaName, var.startAddress, var.station, values, var.count % 64);
        const int queued = inside_.sendQueue().size();
        QX_FUZZ_CHECK(driver_.comCommunication() == nullptr && driver_.dataCom(in_.bytes(16)) == 0);
        QX_FUZZ_CHECK(inside_.sendQueue().size() == queued);
        QX_FUZZ_CHECK(inside_.readList().size() == sizes[0] && inside_.writeList().size() == sizes[1]
                      && inside_.onceReadList().size() == sizes[2]);
        driver_.setComInfo(&info_);
    }

    RequestFrame* nextFrame()
    {
        const bool queued = !inside_.sendQueue().isEmpty();
        const int writes = inside_.writeList().size();
        const int onceReads = inside_.onceReadList().size();
        const int reads = inside_.readList().size();
        const bool writeTurn = writes > 0 && inside_.writeBurst() < kBurstLimit;
        const bool onceTurn = !writeTurn && onceReads > 0 && inside_.onceBurst() < kBurstLimit;
        const VarInfo head = writeTurn ? inside_.writeList().first() : onceTurn ? inside_.onceReadList().first() : VarInfo();
        const int reportsBefore = reports_.total;
        reports_.polling = true;
        RequestFrame* frame = driver_.comCommunication();
        reports_.polling = false;
        if (queued) {
            QX_FUZZ_CHECK(frame == &inside_.sendQueue().first());
            return frame;
        }
        scribbled_ = false;
        if (frame) {
            const QList<VarInfo>& served = writeTurn ? inside_.writeList() : onceTurn ? inside_.onceReadList() : inside_.readList();
            QX_FUZZ_CHECK(inside_.currentSource() == (writeTurn ? SourceWriteList : onceTurn ? SourceOnceReadList : SourceReadList));
            QX_FUZZ_CHECK(!served.isEmpty() && frame == &inside_.sendQueue().first());
            checkFrame(*frame, served.first(), writeTurn);
            return frame;
        }
        // An entry that gives no frame must not hold back the others.
        if (writeTurn) {
            // A write to an area the PLC is not written in is done; one that
            // makes no frame at all is given up.
            const qx::RegisterArea* area = qx::findArea(head.areaName);
            QX_FUZZ_CHECK(inside_.writeList().size() == writes - 1);
            checkDeparture(head, inside_.writeList(), reportsBefore, area && !area->writable() ? 1 : 2);
        } else if (onceTurn) {
            QX_FUZZ_CHECK(inside_.onceReadList().size() == onceReads - 1);
            checkDeparture(head, inside_.onceReadList(), reportsBefore, 2);
        } else if (reads > 0)
            QX_FUZZ_CHECK(inside_.readList().size() == reads);
        else
            QX_FUZZ_CHECK(info_.cycleDone == 1 && inside_.writeBurst() == 0 && inside_.onceBurst() == 0);
        return nullptr;
    }

    // The served entry `head` has left `list` with `status`: reported once
    // with its key unless a piece with the same key still waits there; the
    // report says given up if any piece of the key was.
    void checkDeparture(const VarInfo& head, const QList<VarInfo>& list, int reportsBefore, int status)
    {
        const Key key = keyOf(head);
        std::set<Key>& givenUp = &list == &inside_.writeList() ? writesGivenUp_ : onceReadsGivenUp_;
        if (holdsKey(list, key)) {
            QX_FUZZ_CHECK(reports_.total == reportsBefore);
            if (status == 2)
                givenUp.insert(key);
            return;
        }
        QX_FUZZ_CHECK(reports_.total == reportsBefore + 1 && reports_.last == key);
        QX_FUZZ_CHECK(reports_.lastStatus == (givenUp.erase(key) ? 2 : status));
    }

    // A frame just built for `entry`: the bytes the line needs, no more.
    void checkFrame(const RequestFrame& frame, const VarInfo& entry, bool write)
    {
        const QByteArray& bytes = frame.requestBytes;
        const qx::RegisterArea* area = qx::findArea(entry.areaName);
        QX_FUZZ_CHECK(inside_.sendQueue().size() == 1 && area != nullptr);
        QX_FUZZ_CHECK(frame.varInfo.areaName == entry.areaName && frame.varInfo.startAddress == entry.startAddress);
        QX_FUZZ_CHECK(frame.requestLength == bytes.size() && bytes.size() >= 8 && qxfuzz::crcHolds(bytes));
        QX_FUZZ_CHECK(static_cast<quint8>(bytes[0]) == (static_cast<unsigned>(entry.station) & 0xFFu));
        const unsigned modbusAddress = static_cast<unsigned>(static_cast<quint8>(bytes[2]) << 8 | static_cast<quint8>(bytes[3]));
        QX_FUZZ_CHECK(modbusAddress == ((static_cast<unsigned>(area->modbusBase) + static_cast<unsigned>(entry.startAddress)) & 0xFFFFu));
        const int function = static_cast<quint8>(bytes[1]);
        if (!write) {
            // Never more than the function reads: 125 words, 2,000 bits.
            QX_FUZZ_CHECK(entry.count >= 0 && entry.count <= area->maxReadCount());
            QX_FUZZ_CHECK(function == area->readFunction && bytes.size() == 8);
            QX_FUZZ_CHECK(frame.replyDataOffset == (entry.station == 0 ? 0 : 3));
            const quint32 dataBytes = static_cast<quint32>(entry.count) * (area->isBit() ? 1u : 2u);
            checkReplyLength(frame, entry, static_cast<int>(dataBytes + 5u));
            return;
        }
        // A write never reaches past its area: there the PLC keeps the next
        // area's registers.
        const qint64 end = qint64{entry.startAddress} + (area->isBit() ? 1 : entry.count);
        QX_FUZZ_CHECK(entry.startAddress >= 0 && end <= area->capacity);
        if (area->isBit()) {
            QX_FUZZ_CHECK(function == 5 && bytes.size() == 8);
            QX_FUZZ_CHECK((bytes[4] == '\0' || static_cast<quint8>(bytes[4]) == 0xFF) && bytes[5] == '\0');
        } else if (entry.count == 1) {
            QX_FUZZ_CHECK(function == 6 && bytes.size() == 8);
        } else {
            QX_FUZZ_CHECK(function == 16 && bytes.size() == 2 * qint64{entry.count} + 9);
            QX_FUZZ_CHECK(entry.count <= qx::kMaxWriteRegisters);
        }
        checkReplyLength(frame, entry, 8); // every write is confirmed by an 8-byte echo
    }

    static void checkReplyLength(const RequestFrame& frame, const VarInfo& entry, int replyLength)
    {
        QX_FUZZ_CHECK(frame.replyLength == (entry.station == 0 ? 0 : replyLength));
    }

    void answer(const RequestFrame& frame, const QByteArray& bytes)
    {
        const RequestFrame sent = frame; // DataCom destroys the frame
        const int expected = expectedCheck(sent, bytes);
        const qint64 failures = qint64{info_.retryCount} + 1;
        // A good reply completes the entry once framesDone reaches framesTotal.
        const int framesDone = static_cast<int>(static_cast<quint32>(info_.framesDone) + 1u);
        const bool completes = expected != 1 || framesDone >= info_.framesTotal;
        const int source = inside_.currentSource();
        const int sizes[] = {inside_.readList().size(), inside_.writeList().size(), inside_.onceReadList().size()};
        const QList<VarInfo>* served = source == SourceWriteList ? &inside_.writeList()
            : source == SourceOnceReadList ? &inside_.onceReadList() : nullptr;
        const VarInfo head = served && !served->isEmpty() ? served->first() : VarInfo();
        const int reportsBefore = reports_.total;
        std::optional<qxfuzz::ImageWatch> watch;
        if (!scribbled_) {
            const bool decodes = expected == 1 && sent.varInfo.access == 0 && !inside_.multiStation();
            watch.emplace(inside_.registerImage(), sent, bytes, decodes);
        }

        reports_.polling = true;
        const int result = driver_.dataCom(bytes);
        reports_.polling = false;
        if (watch)
            watch->check();

        const bool pending = expected != 1 && failures <= info_.retryLimit;
        QX_FUZZ_CHECK(result == (expected == 1 ? 1 : pending ? 0 : expected));
        if (pending) {
            QX_FUZZ_CHECK(reports_.total == reportsBefore);
            QX_FUZZ_CHECK(inside_.sendQueue().size() == 1 && info_.retryCount == failures);
            QX_FUZZ_CHECK(inside_.sendQueue().first().requestBytes == sent.requestBytes);
            return;
        }
        QX_FUZZ_CHECK(inside_.sendQueue().isEmpty() && inside_.linkFailed() == (expected != 1));
        if (expected != 1)
            QX_FUZZ_CHECK(info_.retryCount == 0);
        if (expected == 1)
            QX_FUZZ_CHECK(info_.framesDone == framesDone);
        if (!completes || !served || sizes[source] == 0) {
            QX_FUZZ_CHECK(reports_.total == reportsBefore);
            QX_FUZZ_CHECK(inside_.writeList().size() == sizes[SourceWriteList]);
            QX_FUZZ_CHECK(inside_.onceReadList().size() == sizes[SourceOnceReadList]);
            QX_FUZZ_CHECK(inside_.readList().size() == sizes[SourceReadList]);
        } else {
            // Done when the reply was good, given up when the retries ran out.
            QX_FUZZ_CHECK(served->size() == sizes[source] - 1);
            checkDeparture(head, *served, reportsBefore, expected == 1 ? 1 : 2);
        }
        if (expected == 1 && sent.varInfo.access == 0 && !scribbled_)
            checkDecoded(sent, bytes);
    }

    // The first element a good read reply carries reads back as sent, from
    // the image or the per-station values.
    void checkDecoded(const RequestFrame& frame, const QByteArray& bytes)
    {
        const qx::RegisterArea* area = qx::findArea(frame.varInfo.areaName);
        const int start = frame.varInfo.startAddress;
        if (!area || start < 0 || start >= area->capacity || bytes.size() < (area->isBit() ? 6 : 7))
            return;
        QByteArray values;
        if (area->isBit()) {
            // Per station a record holds the 8 bits from its own start on.
            if (frame.replyDataBytes < 1 || (inside_.multiStation() && start % 8 != 0))
                return;
            driver_.getRegisterData(frame.varInfo.areaName, start - start % 8, frame.varInfo.station, values, 8);
            for (int bit = 0; bit < 8; ++bit)
                QX_FUZZ_CHECK(values.at(bit) == ((static_cast<quint8>(bytes[3]) >> bit) & 1));
        } else {
            if (frame.replyDataBytes < 2)
                return;
            driver_.getRegisterData(frame.varInfo.areaName, start, frame.varInfo.station, values, 1);
            QX_FUZZ_CHECK(values.at(0) == bytes[4] && values.at(1) == bytes[3]);
        }
    }

    void checkLists()
    {
        QX_FUZZ_CHECK(inside_.writeList().size() <= kListLimit && inside_.onceReadList().size() <= kListLimit);
        QX_FUZZ_CHECK(inside_.sendQueue().size() <= 1);
    }

    // With no retries left, every write and one-shot entry leaves its list
    // within a bounded number of exchanges, each reported.
    void drain()
    {
        info_.retryLimit = 0;
        info_.retryCount = 0;
        const int bound = 2 * (inside_.writeList().size() + inside_.onceReadList().size()) + 17;
        for (int i = 0; i < bound && !(inside_.writeList().isEmpty() && inside_.onceReadList().isEmpty()); ++i) {
            if (const RequestFrame* frame = nextFrame())
                answer(*frame, qxfuzz::goodReply(*frame, QByteArray()));
        }
        QX_FUZZ_CHECK(inside_.writeList().isEmpty() && inside_.onceReadList().isEmpty());
        // Each key filed is reported, and never more often than it was filed.
        for (const auto& filed : filed_)
            QX_FUZZ_CHECK(filed.second == 0 || (reports_.count[filed.first] >= 1 && reports_.count[filed.first] <= filed.second));
        for (const auto& reported : reports_.count)
            QX_FUZZ_CHECK(filed_.count(reported.first) == 1);
    }

    FuzzInput& in_;
    ComInfo info_{};
    Reports reports_;
    Tovrena_QX_Series driver_;
    DriverTestAccess inside_{driver_};
    std::map<Key, int> filed_; // entries the write and one-shot lists took, by key
    bool scribbled_ = false; // the queued frame was written into by the host
    // Keys of which a piece was given up while another piece still waited.
    std::set<Key> writesGivenUp_;
    std::set<Key> onceReadsGivenUp_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    ReplyRun(in).run();
    return 0;
}
