#include "line/LineSettings.h"

namespace qx::host {

namespace {

// Time a PLC may take to act on a request before its first reply byte. Many
// PLCs answer only at the end of their program scan, 100 ms or more on a
// loaded one; USB serial adapters add up to their 16 ms latency timer; the
// rest is margin. A longer wait costs time only when a station is silent.
constexpr std::chrono::milliseconds kTurnaround{kTurnaroundMs};

} // namespace

LineTiming::LineTiming(const LineSettings& settings)
    : format_(settings), timeoutOverrideMs_(settings.timeoutMs), networkAllowanceMs_(settings.networkAllowanceMs)
{
}

std::chrono::nanoseconds LineTiming::replyTimeout(int replyLength) const
{
    const std::chrono::milliseconds network(networkAllowanceMs_);
    if (timeoutOverrideMs_ > 0)
        return std::chrono::milliseconds(timeoutOverrideMs_) + network;
    // The reply's own bytes, the silence the station keeps before it answers,
    // and its turnaround.
    return transmissionTime(replyLength) + frameSilence() + kTurnaround + network;
}

} // namespace qx::host
