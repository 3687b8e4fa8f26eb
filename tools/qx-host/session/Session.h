// One run of the host console: files the one-shot reads, polls, performs the
// writes one after the other once the first cycle is in, tells its
// observers of every step and cycle end, keeps the pause between cycle
// starts, and stops on the cycle count, the duration, a stop request or an
// observer's failure.
#ifndef QX_HOST_SESSION_H
#define QX_HOST_SESSION_H

#include "exchange/HostLoop.h"
#include "ledger/Ledger.h"
#include "session/SessionSettings.h"
#include "tools/common/Result.h"

#include <atomic>
#include <string>
#include <vector>

namespace qx::host {

enum class JobStatus { Waiting, Sent, Done, GivenUp, LocalOnly, Refused };

struct Job {
    Variable target;
    QVector<int> values;  // a write's values; a one-shot read's once done
    int itemId = -1;
    JobStatus status = JobStatus::Waiting;
};

struct Outcome {
    int exitCode = 0;     // 0 done, 1 something failed (see failed)
    QString reason;       // "cycles", "duration", "interrupted", "line failed: ..."
    QString failed;       // what failed, e.g. "2 variables never read"; empty when nothing did
};

// The processor time and the wake-ups of the whole process, every thread.
struct ProcessUsage {
    double cpuSeconds = 0;  // user and system time
    qint64 wakeUps = 0;     // times it slept and was woken (a timer, input, a lock): voluntary context switches
};

class Session;

// What a run tells as it goes, on the polling thread: the screen, the log.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    // After each step of the run: an exchange, or a nap of an idle line or a pause.
    virtual void stepped(const Session& session) = 0;
    // At each cycle's end. A failure ends the run, failed, with its reason.
    virtual qx::tools::Status cycleEnded(const Session& session) = 0;
};

class Session {
public:
    // `ledger` observes `loop`.
    Session(HostLoop& loop, Ledger& ledger, const SessionSettings& settings, const QList<Variable>& variables);

    void addWrite(const Variable& target, const QVector<int>& values);
    void addOnceRead(const Variable& target);
    // Told of every step and cycle end from now on.
    void addObserver(SessionObserver* observer) { observers_.push_back(observer); }
    // Polls until done; `stop` ends it early, within a few milliseconds.
    Outcome run(const std::atomic<bool>& stop);

    const QList<Variable>& variables() const { return variables_; }
    const QList<Job>& writes() const { return writes_; }
    const QList<Job>& onceReads() const { return onceReads_; }
    const HostLoop& loop() const { return loop_; }
    const Ledger& ledger() const { return ledger_; }
    Clock::duration elapsed() const { return Clock::now() - start_; }
    // What the process used since the polling started.
    ProcessUsage usage() const;
    // What the process used since it started; zero where the system does not tell.
    static ProcessUsage processUsage();

private:
    // "interrupted" or "duration" when the run ends before polling again.
    QString stopReason(const std::atomic<bool>& stop) const;
    // One exchange and what follows it; the reason when the run ends there.
    QString poll();
    bool finished() const;
    bool pausing(const std::atomic<bool>& stop);
    // The reason the run ends there, when an observer fails.
    QString endOfCycle();
    void fileNextWrite();
    void takeReports();
    void finishWrite(const Report& report);
    Outcome judge(Outcome outcome) const;

    HostLoop& loop_;
    Ledger& ledger_;
    SessionSettings settings_;
    QList<Variable> variables_;
    QList<Job> writes_;
    QList<Job> onceReads_;
    std::vector<SessionObserver*> observers_;
    bool observerFailed_ = false;
    int nextWrite_ = 0;          // the write to file next
    int sentWrite_ = -1;         // the write whose report is awaited, or -1
    qint64 writeGiveUpsAtSend_ = 0;
    qint64 writesSettledAt_ = 0; // cycle count when the last write finished
    qint64 cyclesSeen_ = 0;
    bool lineFailed_ = false;
    bool paused_ = false;            // waiting for the next cycle's slot
    Clock::time_point start_;
    Clock::time_point cycleStarted_; // when the current cycle began
    Clock::time_point nextCycle_{};  // with --interval: when the next may begin
    ProcessUsage usageStart_;
};

const char* statusName(JobStatus status);

} // namespace qx::host

#endif
