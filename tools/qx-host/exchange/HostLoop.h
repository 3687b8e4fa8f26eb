// The host's side of the exchange: asks the driver for the next request,
// carries it over the line, hands the reply back, and tells its observers.
// Owns the host's ComInfo record and receives the driver's completion reports.
#ifndef QX_HOST_HOST_LOOP_H
#define QX_HOST_HOST_LOOP_H

#include "exchange/DriverApi.h"
#include "exchange/Exchange.h"

#include <QList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace qx::host {

class LineTiming;
class Transport;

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

    // `observer` is told of every exchange and report from now on.
    void addObserver(ExchangeObserver* observer) { observers_.push_back(observer); }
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
    // Write pieces still waiting in the driver.
    int pendingWrites() const;
    QList<Report> takeReports();

    int readBlocks() const { return readBlocks_; }
    ComInfo& comInfo() { return comInfo_; }
    QString lineError() const;
    // Called after every exchange (the trace).
    std::function<void(const Exchange&)> onExchange;

private:
    static void report(int hostHandle, int category, int itemId, int status);
    void waitForSilence() const;
    QByteArray carry(const QByteArray& request, int replyLength, bool* sent, QByteArray* echo);
    // Reads the request's echo into `echo`; returns the bytes that followed it.
    QByteArray readEcho(const QByteArray& request, Clock::time_point deadline, QByteArray* echo);
    // The reply, of which `reply` holds the first bytes already taken.
    QByteArray receiveReply(const QByteArray& request, int replyLength, Clock::time_point deadline,
                            QByteArray reply = QByteArray());
    bool stopRequested() const { return stop_ && stop_->load(); }
    static bool answersRequest(const QByteArray& request, const QByteArray& reply);
    void diagnose(Exchange* exchange) const;
    void tellCarried(int foreignFrames);

    const DriverApi& api_;
    Transport& line_;
    std::unique_ptr<const LineTiming> timing_;
    PollSettings settings_;
    ComInfo comInfo_{};
    std::vector<ExchangeObserver*> observers_;
    const std::atomic<bool>* stop_ = nullptr;
    QList<Report> reports_;
    int readBlocks_ = 0;
    Clock::time_point quietSince_;  // the line has carried nothing since
    Clock::time_point sentAt_;      // the latest request went to the line
};

} // namespace qx::host

#endif
