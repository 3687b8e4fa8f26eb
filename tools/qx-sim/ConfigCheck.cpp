/*
 * Checks the simulator's settings and returns the first fault found as a failure with a message
 * for the user. checkConfig tests the timing values itself, then hands on to checkStations and
 * checkRates. The line's speed and framing go through checkLine instead, which validFormat wraps
 * for a caller that wants a bool and an error string.
 */
#include "tools/qx-sim/ConfigCheck.h"

#include "tools/common/RawLine.h"

#include <algorithm>

namespace qx::sim {

tools::Status checkLine(const tools::LineSettings& line)
{
    if (!tools::isStandardSpeed(line.baud))
        return tools::failure("baud rate " + std::to_string(line.baud) +
                              " is not supported: use a standard rate from 50 to 4000000 (9600, 19200, 115200, ...)");
    return tools::checkFraming(line);
}

tools::Status checkStations(const std::vector<int>& stations)
{
    if (stations.empty())
        return tools::failure("no station to serve: give at least one station number");
    // Sorting a copy puts equal numbers side by side, so a look at the left neighbour finds a
    // duplicate: 5, 3, 5 becomes 3, 5, 5 and fails at the third. The caller's order stays as it
    // was.
    std::vector<int> sorted = stations;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i] < 1 || sorted[i] > 247)
            return tools::failure("station " + std::to_string(sorted[i]) + " is outside 1 to 247");
        if (i > 0 && sorted[i] == sorted[i - 1])
            return tools::failure("station " + std::to_string(sorted[i]) + " is given twice");
    }
    return {};
}

bool validRate(double rate)
{
    return rate >= 0 && rate <= 1; // false for NaN too
}

tools::Status checkRates(const FaultRates& rates)
{
    // The loop follows the shared table of fault names, so a fault added there is checked here
    // too.
    for (const tools::FaultName& name : tools::kFaultNames) {
        if (!validRate(rates[name.kind]))
            return tools::failure(std::string("the ") + name.option + " probability must lie between 0 and 1");
    }
    if (rates.delayMs < 0 || rates.delayMs > kMostMs)
        return tools::failure("the delay must lie between 0 and 60000 ms");
    return {};
}

tools::Status checkConfig(const SimConfig& config)
{
    if (config.turnaroundMs < 0 || config.turnaroundMs > kMostMs)
        return tools::failure("the turnaround must lie between 0 and 60000 ms");
    // An adapter's latency timer counts 1 to 255 ms.
    if (config.usbLatencyMs < 0 || config.usbLatencyMs > 255)
        return tools::failure("the USB latency must lie between 1 and 255 ms");
    // A latency of 0 passes both checks; only a positive one needs the paced line.
    if (config.usbLatencyMs > 0 && !config.paced)
        return tools::failure("a USB latency goes with a paced line: add --paced");
    const tools::Status stations = checkStations(config.stations);
    if (!stations)
        return stations;
    return checkRates(config.faults);
}

// `error` is written only on failure, so it keeps its old text when the format is good.
bool validFormat(const LineFormat& format, std::string* error)
{
    const tools::Status line = checkLine(format);
    if (!line)
        *error = line.error();
    return line.ok();
}

} // namespace qx::sim
