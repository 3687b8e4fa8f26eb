// The --log rows of a run: at each cycle's end, a row per variable with its
// values in its format and its freshness.
#ifndef QX_HOST_CYCLE_LOG_H
#define QX_HOST_CYCLE_LOG_H

#include "exchange/VariableFormat.h"
#include "report/CsvLog.h"
#include "session/Session.h"

#include <string>

namespace qx::host {

class CycleLog : public SessionObserver {
public:
    // Writes to `log`, opened from `path` (named in its failures); each row
    // names `source`, the port or "simulated".
    CycleLog(CsvLog& log, std::string path, ByteOrder order, std::string source)
        : log_(log), path_(std::move(path)), order_(order), source_(std::move(source))
    {
    }

    void stepped(const Session&) override {}
    // Why not, when the rows can't be written.
    qx::tools::Status cycleEnded(const Session& session) override;

private:
    CsvLog& log_;
    std::string path_;
    ByteOrder order_;
    std::string source_;
};

} // namespace qx::host

#endif
