// qx-bench: the driver's benchmarks, then the table of figures against their
// targets. Exits 1 when a measured figure misses its target.
//
//   qx-bench [--e2e=HOST,MASTER] [Google Benchmark flags]
//
// --e2e hands in the exchanges per second of the end-to-end comparison
// (qx-host and the libmodbus master against qx-sim), measured outside, so
// that the closing table holds every target.
#include "Cases.h"
#include "Summary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kEndToEndFlag = "--e2e=";

// Reads "HOST,MASTER"; false for anything else.
bool parseEndToEnd(const char* text, qx::bench::EndToEnd* out)
{
    char* end = nullptr;
    out->hostPerSecond = std::strtod(text, &end);
    if (end == text || *end != ',')
        return false;
    const char* master = end + 1;
    out->masterPerSecond = std::strtod(master, &end);
    return end != master && *end == '\0' && out->hostPerSecond >= 0 && out->masterPerSecond > 0;
}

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
    std::optional<qx::bench::EndToEnd> endToEnd;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kEndToEndFlag, std::strlen(kEndToEndFlag)) == 0) {
            qx::bench::EndToEnd figures;
            if (!parseEndToEnd(argv[i] + std::strlen(kEndToEndFlag), &figures)) {
                std::fprintf(stderr, "qx-bench: %s: give two exchange rates, e.g. --e2e=410.5,402.1\n", argv[i]);
                return 2;
            }
            endToEnd = figures;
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
    return qx::bench::printSummary(reporter, endToEnd) ? 0 : 1;
}
