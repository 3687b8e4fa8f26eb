// The --log rows of a run: at each cycle's end, a row per variable with its
// values in its format and its freshness.
#ifndef QX_HOST_CYCLE_LOG_H
#define QX_HOST_CYCLE_LOG_H

#include "exchange/VariableFormat.h"
#include "report/CsvLog.h"
#include "session/Session.h"

#include <string>

namespace qx::host {

// Long: a row per variable per cycle, and one per write once it is done or
// given up. Wide: a row per cycle with a column per element, for charts.
enum class LogLayout { Long, Wide };

class CycleLog : public SessionObserver {
public:
    // Writes to `log`, opened from `path` (named in its failures); each row
    // names `source`, the port or "simulated".
    CycleLog(CsvLog& log, std::string path, ByteOrder order, std::string source, LogLayout layout = LogLayout::Long)
        : log_(log), path_(std::move(path)), order_(order), source_(std::move(source)), layout_(layout)
    {
    }
    // The header of a log of `variables` in `layout`: the wide one names an
    // element a column, "time,V100,V101,M0,...", with "@station" where
    // several stations are polled.
    static std::string header(const QList<Variable>& variables, LogLayout layout);

    void stepped(const Session&) override {}
    // Why not, when the rows can't be written.
    qx::tools::Status cycleEnded(const Session& session) override;

private:
    CsvLog& log_;
    std::string path_;
    void logCycle(const Session& session, std::chrono::system_clock::time_point when);
    void logWide(const Session& session, std::chrono::system_clock::time_point when);
    void logWrites(const Session& session, std::chrono::system_clock::time_point when);

    ByteOrder order_;
    std::string source_;
    LogLayout layout_;
    int writesLogged_ = 0;
};

} // namespace qx::host

#endif
