/*
 * Keeps response times per station, the latest errors, and a sliding window of exchange outcomes
 * from which recent() works out the current rates. Both histories are trimmed as they are added
 * to.
 */
#include "ledger/LinkFigures.h"

#include <algorithm>

namespace qx::host {

void LinkFigures::forget(std::chrono::steady_clock::time_point now)
{
    // Marks are added in time order, so the first one young enough ends the search.
    while (!window_.empty() && now - window_.front().at > kWindow)
        window_.pop_front();
}

void LinkFigures::exchange(std::chrono::steady_clock::time_point at, bool good)
{
    window_.push_back(Mark{at, good});
    forget(at);
}

void LinkFigures::response(int station, std::chrono::nanoseconds time)
{
    ResponseTimes& times = responseTimes_[station];
    // The first sample sets the minimum, which would otherwise stay at its initial zero.
    times.min = times.count == 0 ? time : std::min(times.min, time);
    times.max = std::max(times.max, time);
    times.total += time;
    ++times.count;
}

void LinkFigures::error(const ErrorEvent& event)
{
    errors_.push_back(event);
    if (errors_.size() > kRecentErrors)
        errors_.pop_front();
}

RecentRates LinkFigures::recent(std::chrono::steady_clock::time_point now) const
{
    RecentRates out;
    // Four seconds into a run the span is 4, later it stays at 10.
    const auto span = std::min<std::chrono::steady_clock::duration>(now - start_, kWindow);
    out.seconds = std::chrono::duration<double>(span).count();
    for (const Mark& mark : window_) {
        if (now - mark.at > kWindow)
            continue;
        ++out.exchanges;
        out.failed += mark.good ? 0 : 1;
    }
    return out;
}

} // namespace qx::host
