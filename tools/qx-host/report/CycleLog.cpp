#include "report/CycleLog.h"

#include "report/VariableView.h"

#include <cerrno>
#include <cstring>

namespace qx::host {

qx::tools::Status CycleLog::cycleEnded(const Session& session)
{
    const auto when = std::chrono::system_clock::now();
    for (int i = 0; i < session.variables().size(); ++i) {
        const Variable& variable = session.variables().at(i);
        const VariableFreshness freshness = session.ledger().freshness(i);
        // A variable never read logs no value, as its cached zeros are no reading.
        const std::string value = freshness.status == Freshness::NeverRead
                                      ? std::string()
                                      : joinedValues(shownValues(session.loop(), variable, order_));
        const bool ok = freshness.status == Freshness::Ok;
        log_.write(when, LogRow{variable.station, variable.area->name, variable.address, value,
                                freshnessName(freshness.status), ageMs(freshness, Clock::now()),
                                ok ? std::string() : freshness.lastError, source_});
    }
    errno = 0;
    if (log_.flush())
        return {};
    return qx::tools::failure("--log " + path_ + ": cannot write the log"
                              + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
}

} // namespace qx::host
