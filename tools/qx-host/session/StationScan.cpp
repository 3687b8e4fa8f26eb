#include "session/StationScan.h"

#include "registers/RegisterArea.h"

#include <charconv>

namespace qx::host {

namespace {

constexpr int kLowestStation = 1;
constexpr int kHighestStation = 247;
// Calls that may find nothing to send before the filed read is served.
constexpr int kIdleTurns = 2;

// The register a scan asks for: element 0 of the word area at holding
// register 0, which every station of the series has.
Variable probeOf(int station)
{
    Variable probe;
    for (const RegisterArea& area : kRegisterAreas)
        if (!area.isBit() && (!probe.area || area.modbusBase < probe.area->modbusBase))
            probe.area = &area;
    probe.station = station;
    return probe;
}

bool readStation(const std::string& text, int* station)
{
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, *station);
    return !text.empty() && read.ec == std::errc() && read.ptr == end && *station >= kLowestStation
           && *station <= kHighestStation;
}

} // namespace

qx::tools::Result<ScanRange> parseScanRange(const std::string& text)
{
    ScanRange range;
    if (text.empty())
        return range;
    const std::size_t dash = text.find('-');
    const bool read = dash == std::string::npos
                          ? readStation(text, &range.first) && readStation(text, &range.last)
                          : readStation(text.substr(0, dash), &range.first)
                                && readStation(text.substr(dash + 1), &range.last);
    if (!read || range.first > range.last)
        return qx::tools::failure("'" + text + "': give FIRST-LAST, stations from 1 to 247 with FIRST at most LAST, "
                                  "e.g. 1-32");
    return range;
}

bool ScanResult::found() const
{
    for (const ScanHit& hit : hits)
        if (hit.answer != ScanAnswer::Something)
            return true;
    return false;
}

PollSettings scanPollSettings()
{
    PollSettings settings;
    settings.multiStation = true;
    settings.retryLimit = 0;
    return settings;
}

StationScan::StationScan(HostLoop& loop, const ScanRange& range) : loop_(loop), range_(range)
{
    loop_.addObserver(this);
}

ScanResult StationScan::run(const std::atomic<bool>& stop, const std::function<void(const ScanHit&)>& onHit)
{
    ScanResult result;
    result.range = range_;
    const Clock::time_point start = Clock::now();
    for (int station = range_.first; station <= range_.last && !result.stopped; ++station) {
        if (stop.load()) {
            result.stopped = true;
            break;
        }
        last_ = Exchange();
        foreignFrames_ = 0;
        loop_.readOnce(probeOf(station), station);
        // The driver serves at most a few one-shot reads in a row before it
        // turns to the (empty) cyclic list once: the next call serves it.
        ExchangeOutcome outcome = loop_.exchange();
        for (int idle = 0; outcome == ExchangeOutcome::Idle && idle < kIdleTurns; ++idle)
            outcome = loop_.exchange();
        (void)loop_.takeReports();
        if (outcome != ExchangeOutcome::Done) {
            result.stopped = true;
            break;
        }
        ++result.asked;
        // Bytes that answer nothing, where only this station was asked,
        // are its reply garbled beyond its own address.
        if (last_.cause.kind == CauseKind::NoReply && foreignFrames_ > 0)
            last_.cause.kind = CauseKind::BadReply;
        if (last_.cause.kind == CauseKind::NoReply)
            continue;
        ScanHit hit;
        hit.station = station;
        hit.cause = last_.cause;
        hit.responseTime = last_.responseTime;
        hit.answer = last_.result == 1                              ? ScanAnswer::Answers
                     : last_.cause.kind == CauseKind::Exception ? ScanAnswer::Exception
                                                                 : ScanAnswer::Something;
        result.hits.push_back(hit);
        if (onHit)
            onHit(hit);
    }
    result.elapsed = Clock::now() - start;
    return result;
}

} // namespace qx::host
