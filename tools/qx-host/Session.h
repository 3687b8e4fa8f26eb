// One run of the host console: files the one-shot reads, polls, performs the
// writes one after the other once the first cycle is in, logs each cycle,
// keeps the pause between cycle starts, and stops on the cycle count, the
// duration or a stop request.
#ifndef QX_HOST_SESSION_H
#define QX_HOST_SESSION_H

#include "CsvLog.h"
#include "HostLoop.h"
#include "Options.h"

#include <atomic>
#include <functional>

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

class Screen;

class Session {
public:
    Session(HostLoop& loop, const Options& options, const QList<Variable>& variables);

    void addWrite(const Variable& target, const QVector<int>& values);
    void addOnceRead(const Variable& target);
    // Writes a CSV row per variable at each cycle's end (--log).
    void setLog(CsvLog* log) { log_ = log; }
    // Called at each cycle's end, after the log's rows (the charts' feed).
    std::function<void()> onCycleEnd;
    // Polls until done; `stop` ends it early, within a few milliseconds.
    Outcome run(const std::atomic<bool>& stop, Screen* screen);

    const QList<Variable>& variables() const { return variables_; }
    const QList<Job>& writes() const { return writes_; }
    const QList<Job>& onceReads() const { return onceReads_; }
    const HostLoop& loop() const { return loop_; }
    const Options& options() const { return options_; }
    Clock::duration elapsed() const { return Clock::now() - start_; }
    // Processor time (user and system, every thread) the process spent since
    // the polling started.
    double cpuSeconds() const { return processCpuSeconds() - cpuStart_; }
    static double processCpuSeconds();

private:
    // "interrupted" or "duration" when the run ends before polling again.
    QString stopReason(const std::atomic<bool>& stop) const;
    // One exchange and what follows it; the reason when the run ends there.
    QString poll();
    bool finished() const;
    bool pausing(const std::atomic<bool>& stop);
    void endOfCycle();
    void logCycle();
    void fileNextWrite();
    void takeReports();
    void finishWrite(const Report& report);
    Outcome judge(Outcome outcome) const;

    HostLoop& loop_;
    const Options& options_;
    QList<Variable> variables_;
    QList<Job> writes_;
    QList<Job> onceReads_;
    CsvLog* log_ = nullptr;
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
    double cpuStart_ = 0;
};

const char* statusName(JobStatus status);

} // namespace qx::host

#endif
