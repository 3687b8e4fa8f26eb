// The host's side of the exchange: asks the driver for the next request,
// carries it over the line, hands the reply back, and keeps the figures.
// Owns the host's ComInfo record and receives the driver's completion reports.
#ifndef QX_HOST_HOST_LOOP_H
#define QX_HOST_HOST_LOOP_H

#include "DriverApi.h"
#include "Freshness.h"
#include "LineSettings.h"
#include "LinkFigures.h"
#include "ReplyCause.h"
#include "Transport.h"
#include "Variables.h"

#include <QList>
#include <QMap>
#include <QVector>

#include <atomic>
#include <functional>
#include <string>

namespace qx::host {

struct PollSettings {
    int blockSize = 32;
    int retryLimit = 3;
    int station = 1;
    bool multiStation = false;
};

struct Statistics {
    qint64 exchanges = 0;   // frames put on the line, retries included
    qint64 goodReplies = 0;
    qint64 retries = 0;     // failed replies within the retry budget
    qint64 foreignFrames = 0; // frames dropped as not answering the request on the line
    qint64 giveUps = 0;
    qint64 writeGiveUps = 0; // give-ups of write frames among them
    QMap<int, qint64> giveUpsByCode;
    int lastErrorCode = 0;  // the ErrorCode of lastError, 0 before any
    std::string lastError;  // the last failed reply's cause, with the driver's code; empty before any
    int lastErrorStation = 0;        // the station of that request
    Clock::time_point lastErrorAt{}; // when it failed
    bool lastErrorRecovered = false; // a later exchange with that station succeeded
    qint64 reportsDone = 0;    // completion reports with status 1
    qint64 reportsGivenUp = 0; // and with status 2
    qint64 cycles = 0;      // passes over every cyclic read block
    Clock::duration lastCycleTime{};
};

// One exchange as it happened, for the trace.
struct Exchange {
    QByteArray request;
    QByteArray reply;
    int replyLength = 0;
    VarInfo var;            // the list entry the frame served
    int result = 0;         // DataCom's answer
    ReplyCause cause;       // why it failed, as the bytes show; kind None when good
    Clock::duration responseTime{}; // from sending the request to the reply's last byte
};

// "exception 2 illegal data address [71 wrong length (category 0)]": the
// cause and the code the driver gives it (or gave, on a give-up).
std::string failureText(const Exchange& exchange);

// A completion report from the driver.
struct Report {
    int category = 0;
    int itemId = 0;
    int status = 0;         // 1 done, 2 given up
};

// Stopped: a stop request ended the wait for the reply; the driver was not
// told, as the run ends.
enum class ExchangeOutcome { Done, Idle, LineFailed, Stopped };

class HostLoop {
public:
    // Lends the ComInfo record to the driver and registers the callback.
    HostLoop(const DriverApi& api, Transport& line, const LineTiming& timing, const PollSettings& settings);
    ~HostLoop();
    HostLoop(const HostLoop&) = delete;
    HostLoop& operator=(const HostLoop&) = delete;

    // Replaces the cyclic read list; returns the number of read blocks.
    int setVariables(const QList<Variable>& variables);
    // Queues a one-shot read reported under `itemId`; returns the list size.
    int readOnce(const Variable& variable, int itemId, int category = 0);
    // Writes `values` (bits 0/1 or words) to the PLC; the driver's answer.
    int write(const Variable& target, const QVector<int>& values);
    // The cached values of a variable: bits as 0/1, words unsigned.
    QVector<int> values(const Variable& variable) const;

    // One request and its reply.
    ExchangeOutcome exchange();
    // A stop request that ends a reply wait early (Ctrl-C).
    void setStopFlag(const std::atomic<bool>* stop);
    // The next cycle's time is counted from now (after a pause between cycles).
    void startCycle();
    // Write pieces still waiting in the driver.
    int pendingWrites() const;
    QList<Report> takeReports();

    const Statistics& statistics() const { return statistics_; }
    const LinkFigures& figures() const { return figures_; }
    // The freshness of the variables of setVariables(), in their order.
    VariableFreshness freshness(int variable) const { return freshness_.state(static_cast<std::size_t>(variable)); }
    bool linkFailed() const { return linkFailed_; }
    int readBlocks() const { return readBlocks_; }
    ComInfo& comInfo() { return comInfo_; }
    QString lineError() const { return line_.errorText(); }
    // Called after every exchange (the trace).
    std::function<void(const Exchange&)> onExchange;

private:
    static void report(int hostHandle, int category, int itemId, int status);
    void waitForSilence() const;
    QByteArray carry(const QByteArray& request, int replyLength, bool* sent);
    QByteArray receiveReply(const QByteArray& request, int replyLength, Clock::time_point deadline);
    bool stopRequested() const { return stop_ && stop_->load(); }
    static bool answersRequest(const QByteArray& request, const QByteArray& reply);
    void diagnose(Exchange* exchange) const;
    void count(const Exchange& exchange);
    void countCycle(const Exchange& exchange);
    void track(const Exchange& exchange);

    const DriverApi& api_;
    Transport& line_;
    LineTiming timing_;
    ComInfo comInfo_{};
    Statistics statistics_;
    LinkFigures figures_;
    FreshnessTable freshness_;
    const std::atomic<bool>* stop_ = nullptr;
    QList<Report> reports_;
    bool linkFailed_ = false;
    int readBlocks_ = 0;
    int blocksThisCycle_ = 0;
    Clock::time_point cycleStart_;
    Clock::time_point quietSince_;  // the line has carried nothing since
    Clock::time_point sentAt_;      // the latest request went to the line
};

} // namespace qx::host

#endif
