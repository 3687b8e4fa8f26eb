#include "Session.h"

#include "ExitStatus.h"
#include "Screen.h"
#include "VariableView.h"

#include <thread>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace qx::host {

namespace {

// Item numbers of the one-shot reads. Write pieces are the driver's own
// records and carry item -1, so their reports can't be told apart: writes
// are filed one at a time, each waiting for its report.
constexpr int kFirstOnceItem = 1000;
constexpr int kWriteItem = -1;

JobStatus statusOf(const Report& report) { return report.status == 1 ? JobStatus::Done : JobStatus::GivenUp; }

// The longest sleep of a pause or an idle line: a stop request is seen this soon.
constexpr auto kNap = std::chrono::milliseconds(10);

int countOf(const QList<Job>& jobs, JobStatus status)
{
    int count = 0;
    for (const Job& job : jobs)
        count += job.status == status ? 1 : 0;
    return count;
}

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

double Session::processCpuSeconds()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#else
    return 0;
#endif
}

Outcome Session::run(const std::atomic<bool>& stop, Screen* screen)
{
    start_ = cycleStarted_ = Clock::now();
    loop_.setStopFlag(&stop);
    cpuStart_ = processCpuSeconds();
    for (const Job& job : onceReads_)
        loop_.readOnce(job.target, job.itemId);
    Outcome outcome;
    while ((outcome.reason = stopReason(stop)).isEmpty()) {
        if (!pausing(stop))
            outcome.reason = poll();
        if (screen)
            screen->update(*this);
        if (!outcome.reason.isEmpty())
            break;
    }
    loop_.setStopFlag(nullptr);
    return judge(outcome);
}

QString Session::stopReason(const std::atomic<bool>& stop) const
{
    if (stop.load())
        return QStringLiteral("interrupted");
    if (options_.durationSeconds > 0 && elapsed() >= std::chrono::duration<double>(options_.durationSeconds))
        return QStringLiteral("duration");
    return QString();
}

QString Session::poll()
{
    const ExchangeOutcome step = loop_.exchange();
    if (step == ExchangeOutcome::LineFailed) {
        lineFailed_ = true;
        return QStringLiteral("line failed: %1").arg(loop_.lineError());
    }
    if (step == ExchangeOutcome::Stopped)
        return QString();
    if (step == ExchangeOutcome::Idle)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    takeReports();
    if (loop_.statistics().cycles > cyclesSeen_)
        endOfCycle();
    // Writes start once the first cycle has shown the PLC's values.
    if (sentWrite_ < 0 && nextWrite_ < writes_.size() && loop_.statistics().cycles >= 1)
        fileNextWrite();
    return finished() ? QStringLiteral("cycles") : QString();
}

Outcome Session::judge(Outcome outcome) const
{
    RunFacts facts;
    facts.lineFailed = lineFailed_;
    for (int i = 0; i < variables_.size(); ++i) {
        const Freshness status = loop_.freshness(i).status;
        facts.variablesStale += status == Freshness::Stale ? 1 : 0;
        facts.variablesNeverRead += status == Freshness::NeverRead ? 1 : 0;
    }
    facts.writesGivenUp = countOf(writes_, JobStatus::GivenUp);
    facts.writesRefused = countOf(writes_, JobStatus::Refused);
    facts.writesNotDone = writes_.size() - countOf(writes_, JobStatus::Done) - facts.writesGivenUp - facts.writesRefused;
    facts.onceReadsGivenUp = countOf(onceReads_, JobStatus::GivenUp);
    facts.onceReadsNotDone = onceReads_.size() - countOf(onceReads_, JobStatus::Done) - facts.onceReadsGivenUp;
    const RunVerdict verdict = judgeRun(facts);
    outcome.exitCode = verdict.exitCode;
    outcome.failed = QString::fromStdString(verdict.why);
    return outcome;
}

// With --interval, a cycle that ended early waits for its slot: true while
// it does (after a short nap), false once polling may go on.
bool Session::pausing(const std::atomic<bool>& stop)
{
    if (!paused_)
        return false;
    const Clock::time_point now = Clock::now();
    if (now < nextCycle_) {
        if (!stop.load())
            std::this_thread::sleep_for(std::min<Clock::duration>(nextCycle_ - now, kNap));
        return true;
    }
    paused_ = false;
    cycleStarted_ = now;
    loop_.startCycle();
    return false;
}

void Session::endOfCycle()
{
    cyclesSeen_ = loop_.statistics().cycles;
    logCycle();
    if (onCycleEnd)
        onCycleEnd();
    const Clock::time_point now = Clock::now();
    nextCycle_ = cycleStarted_ + std::chrono::milliseconds(options_.intervalMs);
    // Back to back, or a cycle longer than the interval: the next starts at once.
    paused_ = options_.intervalMs > 0 && nextCycle_ > now;
    if (!paused_)
        cycleStarted_ = now;
}

void Session::logCycle()
{
    if (!log_)
        return;
    const auto when = std::chrono::system_clock::now();
    for (int i = 0; i < variables_.size(); ++i) {
        const Variable& variable = variables_.at(i);
        const VariableFreshness freshness = loop_.freshness(i);
        // A variable never read logs no value, as its cached zeros are no reading.
        const std::string value = freshness.status == Freshness::NeverRead
                                      ? std::string()
                                      : joinedValues(shownValues(loop_, variable, options_.wordOrder));
        log_->write(when, LogRow{variable.station, variable.area->name, variable.address, value,
                                 freshnessName(freshness.status)});
    }
    log_->flush();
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
