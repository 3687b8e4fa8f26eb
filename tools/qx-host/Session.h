// One run of the host console: files the one-shot reads, polls, performs the
// writes one after the other once the first cycle is in, and stops on the
// cycle count, the duration or a stop request.
#ifndef QX_HOST_SESSION_H
#define QX_HOST_SESSION_H

#include "HostLoop.h"
#include "Options.h"

#include <atomic>

namespace qx::host {

enum class JobStatus { Waiting, Sent, Done, GivenUp, LocalOnly, Refused };

struct Job {
    Variable target;
    QVector<int> values;  // a write's values; a one-shot read's once done
    int itemId = -1;
    JobStatus status = JobStatus::Waiting;
};

struct Outcome {
    int exitCode = 0;     // 0 done, 1 the link failed and stayed failed
    QString reason;       // "cycles", "duration", "interrupted", "line failed: ..."
};

class Screen;

class Session {
public:
    Session(HostLoop& loop, const Options& options, const QList<Variable>& variables);

    void addWrite(const Variable& target, const QVector<int>& values);
    void addOnceRead(const Variable& target);
    // Polls until done; `stop` ends it early.
    Outcome run(const std::atomic<bool>& stop, Screen* screen);

    const QList<Variable>& variables() const { return variables_; }
    const QList<Job>& writes() const { return writes_; }
    const QList<Job>& onceReads() const { return onceReads_; }
    const HostLoop& loop() const { return loop_; }
    Clock::duration elapsed() const { return Clock::now() - start_; }

private:
    bool finished() const;
    void fileNextWrite();
    void takeReports();
    void finishWrite(const Report& report);

    HostLoop& loop_;
    const Options& options_;
    QList<Variable> variables_;
    QList<Job> writes_;
    QList<Job> onceReads_;
    int nextWrite_ = 0;          // the write to file next
    int sentWrite_ = -1;         // the write whose report is awaited, or -1
    qint64 writeGiveUpsAtSend_ = 0;
    qint64 writesSettledAt_ = 0; // cycle count when the last write finished
    Clock::time_point start_;
};

const char* statusName(JobStatus status);

} // namespace qx::host

#endif
