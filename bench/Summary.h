// The results of one run, kept as the benchmarks report them, and the table
// of figures against their targets printed at the end.
#ifndef QX_BENCH_SUMMARY_H
#define QX_BENCH_SUMMARY_H

#include "EndToEnd.h"

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qx::bench {

struct Measured {
    double seconds = 0; // real time per iteration
    std::map<std::string, double> counters;
};

// Prints what the console reporter prints, but with repetitions only the
// median of each case, and keeps every repetition's time for the summary.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    CollectingReporter();
    void ReportRuns(const std::vector<Run>& runs) override;
    // The median time of the case's repetitions and its counters.
    std::optional<Measured> find(const std::string& name) const;

private:
    struct Samples {
        std::vector<double> seconds;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Samples> samples_;
};

// Prints the summary table with the end-to-end figures and the machine's
// wake-up lateness, when they were measured; returns false when a measured
// figure misses its target (a figure that was not measured is shown as
// such).
bool printSummary(const CollectingReporter& results, const std::optional<std::vector<EndToEndFigure>>& endToEnd,
                  const std::vector<WakeProbe>& probes);

} // namespace qx::bench

#endif
