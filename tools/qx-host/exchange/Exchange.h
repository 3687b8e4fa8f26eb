// One exchange on the line as it happened, the driver's completion reports,
// and the observer the polling loop tells both: the ledger keeps the
// figures, the trace prints them.
#ifndef QX_HOST_EXCHANGE_H
#define QX_HOST_EXCHANGE_H

#include "exchange/PollSettings.h"
#include "exchange/ReplyCause.h"
#include "exchange/Variables.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <string>

namespace qx::host {

using Clock = std::chrono::steady_clock;

struct Exchange {
    QByteArray request;
    QByteArray reply;
    QByteArray echo;        // with adapterEcho: the request as it came back, when it did unchanged
    int replyLength = 0;
    VarInfo var;            // the list entry the frame served
    int result = 0;         // DataCom's answer
    ReplyCause cause;       // why it failed, as the bytes show; kind None when good
    Clock::duration responseTime{}; // from sending the request to the reply's last byte
};

// A completion report from the driver.
struct Report {
    int category = 0;
    int itemId = 0;
    int status = 0;         // 1 done, 2 given up
};

// The driver's code of a failed exchange: its own on a give-up, else the
// one its cause maps to.
int failureCode(const Exchange& exchange);
// "exception 2 illegal data address [71 wrong length (category 0)]": the
// cause and the code the driver gives it (or gave, on a give-up).
std::string failureText(const Exchange& exchange);
// "41 no reply (category 0)" and the like; "none" for 0.
QString describeCode(int code);
// The request's station, function, address and quantity.
QString describeRequest(const QByteArray& request);

// What the polling loop tells as it goes; called on the polling thread.
class ExchangeObserver {
public:
    virtual ~ExchangeObserver() = default;
    // The cyclic read list was replaced: these variables, in `readBlocks` blocks.
    virtual void variablesSet(const QList<Variable>& variables, int readBlocks) = 0;
    // A request went to the line; `foreignFrames` frames that answered
    // something else were dropped while its reply was awaited.
    virtual void carried(int foreignFrames) = 0;
    // The driver judged the reply.
    virtual void exchanged(const Exchange& exchange) = 0;
    // The driver reported a write or one-shot read done or given up.
    virtual void reported(const Report& report) = 0;
};

} // namespace qx::host

#endif
