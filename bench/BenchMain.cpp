// qx-bench: the driver's benchmarks, then the table of figures against their
// targets. Exits 1 when a measured figure misses its target.
//
//   qx-bench [--e2e=FILE] [Google Benchmark flags]
//
// --e2e hands in the runs of the end-to-end comparison (the CSV output of
// bench/end-to-end.sh: qx-host and the libmodbus master against the paced
// qx-sim, and the machine's wake-up lateness beside them), so that the
// closing table holds every target.
#include "Cases.h"
#include "Summary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kEndToEndFlag = "--e2e=";

} // namespace

int main(int argc, char** argv)
{
    // Three repetitions of at least 0.2 s each unless the caller says
    // otherwise; the summary takes the median. The caller's flags come later
    // and so win.
    std::vector<char*> args{argv[0]};
    std::string minTime = "--benchmark_min_time=0.2";
    std::string repetitions = "--benchmark_repetitions=3";
    args.push_back(minTime.data());
    args.push_back(repetitions.data());
    std::optional<std::vector<qx::bench::EndToEndFigure>> endToEnd;
    std::vector<qx::bench::WakeProbe> probes;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kEndToEndFlag, std::strlen(kEndToEndFlag)) == 0) {
            std::vector<qx::bench::EndToEndRun> runs;
            std::string error;
            if (!qx::bench::readEndToEnd(argv[i] + std::strlen(kEndToEndFlag), &runs, &probes, &error)) {
                std::fprintf(stderr, "qx-bench: --e2e: %s\n", error.c_str());
                return 2;
            }
            endToEnd = qx::bench::summariseEndToEnd(runs);
            continue;
        }
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;

    qx::bench::registerExchangeBenchmarks();
    qx::bench::registerPlanBenchmarks();
    qx::bench::registerStationBenchmarks();
    qx::bench::registerCrcBenchmarks();

    qx::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return qx::bench::printSummary(reporter, endToEnd, probes) ? 0 : 1;
}
