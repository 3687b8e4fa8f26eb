#include "Session.h"

#include "Screen.h"

#include <thread>

namespace qx::host {

namespace {

// Item numbers of the one-shot reads. Write pieces are the driver's own
// records and carry item -1, so their reports can't be told apart: writes
// are filed one at a time, each waiting for its report.
constexpr int kFirstOnceItem = 1000;
constexpr int kWriteItem = -1;

JobStatus statusOf(const Report& report) { return report.status == 1 ? JobStatus::Done : JobStatus::GivenUp; }

} // namespace

const char* statusName(JobStatus status)
{
    switch (status) {
    case JobStatus::Sent: return "sent";
    case JobStatus::Done: return "done";
    case JobStatus::GivenUp: return "given up";
    case JobStatus::LocalOnly: return "local only";
    case JobStatus::Refused: return "refused";
    default: return "waiting";
    }
}

Session::Session(HostLoop& loop, const Options& options, const QList<Variable>& variables)
    : loop_(loop), options_(options), variables_(variables), start_(Clock::now())
{
}

void Session::addWrite(const Variable& target, const QVector<int>& values)
{
    writes_.append(Job{target, values, kWriteItem, JobStatus::Waiting});
}

void Session::addOnceRead(const Variable& target)
{
    onceReads_.append(Job{target, {}, kFirstOnceItem + onceReads_.size(), JobStatus::Waiting});
}

Outcome Session::run(const std::atomic<bool>& stop, Screen* screen)
{
    start_ = Clock::now();
    for (const Job& job : onceReads_)
        loop_.readOnce(job.target, job.itemId);
    const auto duration = std::chrono::duration<double>(options_.durationSeconds);
    Outcome outcome;
    for (;;) {
        if (stop.load()) {
            outcome.reason = QStringLiteral("interrupted");
            break;
        }
        if (options_.durationSeconds > 0 && elapsed() >= duration) {
            outcome.reason = QStringLiteral("duration");
            break;
        }
        const ExchangeOutcome step = loop_.exchange();
        if (step == ExchangeOutcome::LineFailed)
            return Outcome{1, QStringLiteral("line failed: %1").arg(loop_.lineError())};
        if (step == ExchangeOutcome::Idle)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        takeReports();
        // Writes start once the first cycle has shown the PLC's values.
        if (sentWrite_ < 0 && nextWrite_ < writes_.size() && loop_.statistics().cycles >= 1)
            fileNextWrite();
        if (screen)
            screen->update(*this);
        if (finished()) {
            outcome.reason = QStringLiteral("cycles");
            break;
        }
    }
    outcome.exitCode = loop_.linkFailed() ? 1 : 0;
    return outcome;
}

bool Session::finished() const
{
    const qint64 cycles = loop_.statistics().cycles;
    if (options_.cycles <= 0 || cycles < options_.cycles)
        return false;
    if (sentWrite_ >= 0 || nextWrite_ < writes_.size())
        return false;
    // Two cycle ends after the last write: the one in between may have read
    // some blocks before the write went out, the second read them all after.
    if (!writes_.isEmpty() && cycles < writesSettledAt_ + 2)
        return false;
    for (const Job& job : onceReads_)
        if (job.status == JobStatus::Waiting)
            return false;
    return true;
}

void Session::fileNextWrite()
{
    const int index = nextWrite_++;
    Job& job = writes_[index];
    writeGiveUpsAtSend_ = loop_.statistics().writeGiveUps;
    if (loop_.write(job.target, job.values) == 0) {
        job.status = JobStatus::Refused;
        writesSettledAt_ = loop_.statistics().cycles;
        return;
    }
    job.status = JobStatus::Sent;
    sentWrite_ = index;
}

void Session::finishWrite(const Report& report)
{
    Job& job = writes_[sentWrite_];
    sentWrite_ = -1;
    writesSettledAt_ = loop_.statistics().cycles;
    // A write of several pieces is given up when any piece was: the
    // driver's report says so, and the host's count of write give-ups too.
    if (report.status != 1 || loop_.statistics().writeGiveUps != writeGiveUpsAtSend_)
        job.status = JobStatus::GivenUp;
    else if (!job.target.area->writable())
        job.status = JobStatus::LocalOnly; // no request exists; the value is only local
    else
        job.status = JobStatus::Done;
}

void Session::takeReports()
{
    for (const Report& report : loop_.takeReports()) {
        if (report.itemId == kWriteItem) {
            if (sentWrite_ >= 0)
                finishWrite(report);
            continue;
        }
        for (Job& job : onceReads_) {
            if (report.itemId != job.itemId || job.status != JobStatus::Waiting)
                continue;
            job.status = statusOf(report);
            job.values = loop_.values(job.target);
        }
    }
}

} // namespace qx::host
