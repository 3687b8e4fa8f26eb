/*
 * Turns the session's state at the end of a cycle into CSV rows. The long layout writes a row per
 * variable and then one for each write that has ended since; the wide layout writes a single row
 * and no writes. The column names of header() and the fields of logWide() are both counted by
 * elementNames(), so they line up as long as the log was opened with the header of the same
 * variables and layout. A failed row goes unnoticed until the flush that closes the cycle, which
 * alone decides the returned status.
 */
#include "report/CycleLog.h"

#include "report/VariableView.h"

#include <cerrno>
#include <cstring>

namespace qx::host {

namespace {

// The element names of a variable: one per value, "V100", "V102" for values
// of two words.
std::vector<std::string> elementNames(const Variable& variable, bool withStation)
{
    // Four words at V100 in a two-word format give V100 and V102; with three words the last one
    // fills no value and gets no name.
    const int step = variable.area->isBit() ? 1 : wordsPerValue(variable.format);
    std::vector<std::string> names;
    for (int at = 0; at + step <= variable.count; at += step)
        names.push_back(variable.area->name + std::to_string(variable.address + at)
                        + (withStation ? "@" + std::to_string(variable.station) : std::string()));
    return names;
}

bool severalStations(const QList<Variable>& variables)
{
    // Comparing with the first is enough: if two stations differ, at least one of them differs
    // from it. An empty list never reaches first().
    for (const Variable& variable : variables)
        if (variable.station != variables.first().station)
            return true;
    return false;
}

} // namespace

std::string CycleLog::header(const QList<Variable>& variables, LogLayout layout)
{
    if (layout == LogLayout::Long)
        return CsvLog::kHeader;
    std::string out = "time";
    // The station suffix is decided over the whole list, so either all columns carry it or none
    // does.
    for (const Variable& variable : variables)
        for (const std::string& name : elementNames(variable, severalStations(variables)))
            out += "," + name;
    return out;
}

qx::tools::Status CycleLog::cycleEnded(const Session& session)
{
    const auto when = std::chrono::system_clock::now();
    if (layout_ == LogLayout::Wide) {
        logWide(session, when);
    } else {
        logCycle(session, when);
        logWrites(session, when);
    }
    // Cleared so that the message can't quote an error left by an earlier, unrelated call; if
    // flush() fails without setting errno, the reason is left out.
    errno = 0;
    if (log_.flush())
        return {};
    return qx::tools::failure("--log " + path_ + ": cannot write the log"
                              + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
}

void CycleLog::logWide(const Session& session, std::chrono::system_clock::time_point when)
{
    std::vector<std::string> fields;
    for (int i = 0; i < session.variables().size(); ++i) {
        const Variable& variable = session.variables().at(i);
        const bool read = session.ledger().freshness(i).status != Freshness::NeverRead;
        const std::vector<ShownValue> values = shownValues(session.loop(), variable, order_);
        // A value never read is an empty field, as a chart leaves a gap.
        for (std::size_t n = 0; n < elementNames(variable, false).size(); ++n)
            fields.push_back(read && n < values.size() ? values[n].text : std::string());
    }
    log_.writeWide(when, fields);
}

// Each write once it is done, given up or refused, with its status.
void CycleLog::logWrites(const Session& session, std::chrono::system_clock::time_point when)
{
    // Stops at the first write still under way, so writes that ended behind it wait for a later
    // cycle and rows keep the list's order. The index outlives the call, so no write is logged
    // twice.
    for (; writesLogged_ < session.writes().size(); ++writesLogged_) {
        const Job& job = session.writes().at(writesLogged_);
        if (job.status == JobStatus::Waiting || job.status == JobStatus::Sent)
            return;
        // The age of -1 becomes an empty field in CsvLog::write().
        log_.write(when, LogRow{job.target.station, job.target.area->name, job.target.address,
                                joinedValues(shownWords(job.target, job.values, order_)),
                                std::string("write ") + statusName(job.status), -1, std::string(), source_});
    }
}

void CycleLog::logCycle(const Session& session, std::chrono::system_clock::time_point when)
{
    // The index names the same variable in the session's list and in its ledger.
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
}

} // namespace qx::host
