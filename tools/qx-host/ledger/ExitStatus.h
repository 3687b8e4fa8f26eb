// qx-host's exit status, judged from how the run ended rather than from the
// last exchange: whether every write landed and every variable was read in
// its latest try.
#ifndef QX_HOST_EXIT_STATUS_H
#define QX_HOST_EXIT_STATUS_H

#include <QtGlobal>

#include <string>
#include <vector>

namespace qx::host {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct RunFacts {
    bool lineFailed = false;     // the serial line itself failed
    int variablesStale = 0;
    int variablesNeverRead = 0;
    int writesNotDone = 0;       // never sent, or not answered when the run ended
    int onceReadsNotDone = 0;    // not answered when the run ended
    int writesGivenUp = 0;
    int writesRefused = 0;       // by the driver, before any request
    int onceReadsGivenUp = 0;
    bool outputFailed = false;   // the run's record (the log) could not be written
    qint64 exchanges = 0;        // of the whole run, retries included
    qint64 failedExchanges = 0;
    double maxFailedPercent = -1; // a larger share of failed exchanges fails the run; below 0: no limit
    std::vector<std::string> staleNames{};   // of the stale variables, "V100", in the file's order
    std::vector<std::string> neverReadNames{}; // of those never read
};

struct RunVerdict {
    int exitCode = kExitDone;
    std::string why;             // empty when all went well
};

// 0 when nothing in `facts` failed, else 1 with what failed, e.g.
// "2 variables stale (V100, M3), 1 write given up", in the words of the
// statuses, naming the first few variables.
RunVerdict judgeRun(const RunFacts& facts);

} // namespace qx::host

#endif
