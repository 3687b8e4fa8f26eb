// qx-bench: the driver's benchmarks, then the table of figures against their
// targets. Exits 1 when a measured figure misses its target.
//
//   qx-bench [--e2e=HOST,MASTER,MASTER_WITH_SILENCE] [Google Benchmark flags]
//
// --e2e hands in the exchanges per second of the end-to-end comparison
// (bench/end-to-end.sh: qx-host, and the libmodbus master without and with
// the RTU silence, against qx-sim), so that the closing table holds every
// target.
#include "Cases.h"
#include "Summary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kEndToEndFlag = "--e2e=";

// Reads "HOST,MASTER,MASTER_WITH_SILENCE": three rates, the last two above 0.
bool parseEndToEnd(const char* text, qx::bench::EndToEnd* out)
{
    double* fields[] = {&out->hostPerSecond, &out->masterPerSecond, &out->masterWithSilencePerSecond};
    const char* at = text;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        char* end = nullptr;
        *fields[i] = std::strtod(at, &end);
        const char expected = i + 1 < std::size(fields) ? ',' : '\0';
        if (end == at || *end != expected || *fields[i] < 0)
            return false;
        at = end + 1;
    }
    return out->masterPerSecond > 0 && out->masterWithSilencePerSecond > 0;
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
                std::fprintf(stderr, "qx-bench: %s: give three exchange rates (qx-host, master, master with silence), e.g. --e2e=1450,8400,1500\n", argv[i]);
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
