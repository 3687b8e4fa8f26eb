// What the run has shown so far, kept from the polling loop's exchanges and
// the driver's reports: the statistics, the link's figures, the freshness of
// every polled variable, and whether the link is failed now.
#ifndef QX_HOST_LEDGER_H
#define QX_HOST_LEDGER_H

#include "exchange/Exchange.h"
#include "ledger/Freshness.h"
#include "ledger/LinkFigures.h"

#include <QMap>

#include <string>

namespace qx::host {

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

class Ledger : public ExchangeObserver {
public:
    Ledger();

    void variablesSet(const QList<Variable>& variables, int readBlocks) override;
    void carried(int foreignFrames) override;
    void exchanged(const Exchange& exchange) override;
    void reported(const Report& report) override;
    // The next cycle's time is counted from now (after a pause between cycles).
    void startCycle();

    const Statistics& statistics() const { return statistics_; }
    const LinkFigures& figures() const { return figures_; }
    // The freshness of the variables of variablesSet(), in their order.
    VariableFreshness freshness(int variable) const { return freshness_.state(static_cast<std::size_t>(variable)); }
    bool linkFailed() const { return linkFailed_; }

private:
    void count(const Exchange& exchange);
    void countCycle(const Exchange& exchange);
    void track(const Exchange& exchange);

    Statistics statistics_;
    LinkFigures figures_;
    FreshnessTable freshness_;
    bool linkFailed_ = false;
    int readBlocks_ = 0;
    int blocksThisCycle_ = 0;
    Clock::time_point cycleStart_;
};

} // namespace qx::host

#endif
