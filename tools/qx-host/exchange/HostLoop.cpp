#include "exchange/HostLoop.h"

#include "line/LineSettings.h"
#include "line/Transport.h"
#include "tools/common/FrameView.h"

#include <QMap>

#include <algorithm>
#include <mutex>
#include <thread>

namespace qx::host {

using qx::tools::FrameView;

namespace {

// The driver hands ComInfo's hostHandle back with every report; it names the
// loop the report belongs to.
std::mutex g_loopsMutex;
QMap<int, HostLoop*> g_loops;
int g_nextHandle = 1;

// How many bytes longer than an exception reply a reply may be and still be
// waited for whole before it is looked at: an exception is then known at
// most this many characters after it ended.
constexpr int kShortReplyExtra = 3;

} // namespace

HostLoop::HostLoop(const DriverApi& api, Transport& line, const LineTiming& timing, const PollSettings& settings)
    : api_(api), line_(line), timing_(std::make_unique<LineTiming>(timing)), settings_(settings),
      quietSince_(Clock::now())
{
    comInfo_.blockSize = settings.blockSize;
    comInfo_.defaultStation = settings.station;
    comInfo_.retryLimit = settings.retryLimit;
    comInfo_.multiStation = settings.multiStation ? 1 : 0;
    comInfo_.runMode = 2;
    {
        std::lock_guard<std::mutex> lock(g_loopsMutex);
        comInfo_.hostHandle = g_nextHandle++;
        g_loops.insert(comInfo_.hostHandle, this);
    }
    api_.SetComInfo(&comInfo_);
    api_.RegistCallBackFuncIntf(&HostLoop::report, 0);
}

HostLoop::~HostLoop()
{
    api_.RegistCallBackFuncIntf(nullptr, 0);
    std::lock_guard<std::mutex> lock(g_loopsMutex);
    g_loops.remove(comInfo_.hostHandle);
}

void HostLoop::report(int hostHandle, int category, int itemId, int status)
{
    std::lock_guard<std::mutex> lock(g_loopsMutex);
    HostLoop* loop = g_loops.value(hostHandle);
    if (!loop)
        return;
    const Report report{category, itemId, status};
    loop->reports_.append(report);
    for (ExchangeObserver* observer : loop->observers_)
        observer->reported(report);
}

int HostLoop::setVariables(const QList<Variable>& variables)
{
    const QList<AddrInfo> list = toAddrInfo(variables);
    readBlocks_ = api_.ReCreatReadVarList(&list);
    for (ExchangeObserver* observer : observers_)
        observer->variablesSet(variables, readBlocks_);
    return readBlocks_;
}

QString HostLoop::lineError() const
{
    return line_.errorText();
}

void HostLoop::setStopFlag(const std::atomic<bool>* stop)
{
    stop_ = stop;
    line_.setStopFlag(stop);
}

int HostLoop::readOnce(const Variable& variable, int itemId, int category)
{
    VarInfo var;
    var.category = category;
    var.itemId = itemId;
    var.areaName = QString::fromLatin1(variable.area->name);
    var.startAddress = variable.address;
    var.station = variable.station;
    var.count = variable.count;
    return api_.AddListOnceReadVar(&var);
}

int HostLoop::write(const Variable& target, const QVector<int>& values)
{
    QByteArray data;
    for (int value : values) {
        if (target.area->isBit()) {
            data.append(value != 0 ? '\1' : '\0');
        } else {
            data.append(static_cast<char>(value & 0xFF));
            data.append(static_cast<char>((value >> 8) & 0xFF));
        }
    }
    return api_.SetRegisterData(QString::fromLatin1(target.area->name), target.address, target.station, data,
                                values.size());
}

QVector<int> HostLoop::values(const Variable& variable) const
{
    QByteArray bytes;
    api_.GetRegisterData(QString::fromLatin1(variable.area->name), variable.address, variable.station, bytes,
                         variable.count);
    QVector<int> out;
    const bool bits = variable.area->isBit();
    for (int i = 0; i < variable.count; ++i) {
        const int at = bits ? i : 2 * i;
        if (at + (bits ? 0 : 1) >= bytes.size())
            out.append(0);
        else if (bits)
            out.append(bytes.at(at) != 0 ? 1 : 0);
        else
            out.append(static_cast<quint8>(bytes.at(at)) | static_cast<quint8>(bytes.at(at + 1)) << 8);
    }
    return out;
}

int HostLoop::pendingWrites() const
{
    return api_.AddListWriteVar(nullptr);
}

QList<Report> HostLoop::takeReports()
{
    std::lock_guard<std::mutex> lock(g_loopsMutex);
    QList<Report> out;
    out.swap(reports_);
    return out;
}

ExchangeOutcome HostLoop::exchange()
{
    RequestFrame* frame = api_.ComCommunication();
    if (!frame)
        return ExchangeOutcome::Idle;
    Exchange done;
    done.request = frame->requestBytes.left(frame->requestLength);
    done.replyLength = frame->replyLength;
    done.var = frame->varInfo;
    bool sent = false;
    done.reply = carry(done.request, done.replyLength, &sent, &done.echo);
    done.responseTime = Clock::now() - sentAt_;
    if (!sent || line_.lineLost())
        return ExchangeOutcome::LineFailed;
    if (stopRequested() && done.reply.size() < done.replyLength)
        return ExchangeOutcome::Stopped;
    // Nothing at all is no reply, not a differing echo.
    const bool echoDiffers = settings_.adapterEcho && !done.echo.isEmpty() && done.echo != done.request;
    if (echoDiffers) {
        // What came back is no request: the driver is handed all of it,
        // which cannot pass as the reply, so the request is tried again.
        done.reply.prepend(done.echo);
        done.echo.clear();
    }
    done.result = api_.DataCom(done.reply);
    // The retry budget is per request: a good reply starts the next request
    // with all of it. The driver's count is the host's field to reset.
    if (done.result == 1)
        comInfo_.retryCount = 0;
    diagnose(&done);
    if (echoDiffers && done.result != 1)
        done.cause.kind = CauseKind::EchoDiffers;
    for (ExchangeObserver* observer : observers_)
        observer->exchanged(done);
    if (onExchange)
        onExchange(done);
    return ExchangeOutcome::Done;
}

void HostLoop::waitForSilence() const
{
    // In slices, as the silence lasts most of a second at the slowest rates:
    // a stop request ends it too.
    const Clock::time_point until = quietSince_ + timing_->frameSilence();
    constexpr auto kSlice = std::chrono::milliseconds(20);
    while (Clock::now() + kSlice < until && !stopRequested())
        std::this_thread::sleep_for(kSlice);
    if (!stopRequested())
        std::this_thread::sleep_until(until);
}

QByteArray HostLoop::carry(const QByteArray& request, int replyLength, bool* sent, QByteArray* echo)
{
    waitForSilence();
    line_.dropInput();
    sentAt_ = Clock::now();
    *sent = line_.send(request);
    // On a real line the last byte leaves the port this much later.
    const Clock::time_point sentEnd = Clock::now() + timing_->transmissionTime(request.size());
    if (!*sent || replyLength <= 0) {
        quietSince_ = sentEnd;
        tellCarried(0);
        return QByteArray();
    }
    // One time-out covers the echo and the reply: the echo is in as the
    // request leaves.
    const Clock::time_point deadline = sentEnd + timing_->replyTimeout(replyLength);
    QByteArray reply = receiveReply(request, replyLength, deadline, settings_.adapterEcho ? readEcho(request, deadline, echo)
                                                                                         : QByteArray());
    // A late reply to an earlier request, or another station's frame, is not
    // this request's answer: it is dropped and the wait goes on. (A late
    // reply to a read of the same station, function and length can't be told
    // apart: a time-out above the PLC's slowest reply avoids those.)
    int foreignFrames = 0;
    while (!reply.isEmpty() && !answersRequest(request, reply)) {
        ++foreignFrames;
        reply = Clock::now() < deadline && !stopRequested() ? receiveReply(request, replyLength, deadline)
                                                            : QByteArray();
    }
    quietSince_ = Clock::now();
    tellCarried(foreignFrames);
    return reply;
}

void HostLoop::tellCarried(int foreignFrames)
{
    for (ExchangeObserver* observer : observers_)
        observer->carried(foreignFrames);
}

QByteArray HostLoop::readEcho(const QByteArray& request, Clock::time_point deadline, QByteArray* echo)
{
    QByteArray got = line_.receive(request.size(), request.size(), deadline);
    *echo = got.left(request.size());
    line_.echoTaken(echo->size());
    // Bytes after the echo, taken by the same read, start the reply.
    return got.mid(request.size());
}

QByteArray HostLoop::receiveReply(const QByteArray& request, int replyLength, Clock::time_point deadline,
                                  QByteArray reply)
{
    // An exception reply is shorter than any normal one: its first five
    // bytes are looked at before waiting for the rest, so that a refusal
    // is known at once instead of when the time-out ends. A reply at most
    // kShortReplyExtra bytes longer is paced for whole: a paced line then
    // wakes once for it, and a refusal is known those few characters later.
    const int first = std::min(kExceptionLength, replyLength);
    const int paceFor = replyLength <= kExceptionLength + kShortReplyExtra ? replyLength : first;
    if (reply.size() < first)
        reply += line_.receive(first - reply.size(), paceFor - reply.size(), deadline);
    if (reply.size() < kExceptionLength || reply.size() >= replyLength
        || startsWithException(request, reply))
        return reply;
    const int rest = replyLength - reply.size();
    return reply + line_.receive(rest, rest, deadline);
}

void HostLoop::diagnose(Exchange* exchange) const
{
    if (exchange->result == 1)
        return;
    exchange->cause = diagnoseReply(exchange->request, exchange->reply, exchange->replyLength);
    // Right length and CRC, yet refused: the driver's own rule (a frame's access).
    if (exchange->cause.kind == CauseKind::None)
        exchange->cause.kind = CauseKind::BadReply;
}

bool HostLoop::answersRequest(const QByteArray& request, const QByteArray& reply)
{
    const FrameView asked(request);
    const FrameView answer(reply);
    if (!asked.quantity())
        return true;
    // The station, and the function with or without the exception flag.
    if (answer.station() != asked.station())
        return false;
    if (!answer.function())
        return true;
    if (answer.baseFunction() != asked.function())
        return false;
    // A write is acknowledged with its own address and value (5, 6) or
    // quantity (16): a late acknowledgement of another write differs there.
    const int function = *asked.function();
    const bool write = function == 5 || function == 6 || function == 16;
    if (write && answer.function() == function && answer.quantity())
        return answer.address() == asked.address() && answer.quantity() == asked.quantity();
    return true;
}

} // namespace qx::host
