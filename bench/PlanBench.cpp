// Read planning: the rebuild of the cyclic read list from a project's whole
// variable set, and the filing of a one-shot read behind many waiting ones.
#include "BenchSupport.h"
#include "Cases.h"

#include "driver/DriverTestAccess.h"

#include <benchmark/benchmark.h>

namespace qx::bench {

namespace {

// Stations a multi-station project polls.
constexpr int kStations = 8;

void rebuild(benchmark::State& state, bool multiStation, int count)
{
    const QList<AddrInfo> vars = realisticVariables(count, multiStation ? kStations : 1, 7u);
    Tovrena_QX_Series driver;
    ComInfo info = benchComInfo(multiStation);
    driver.setComInfo(&info);
    int blocks = 0;
    for (auto _ : state) {
        blocks = driver.reCreatReadVarList(vars);
        benchmark::DoNotOptimize(blocks);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["blocks"] = blocks;
}

// A one-shot read of one word filed behind kOnceListLength waiting pieces,
// none of them the same; the piece is taken off again so that every call
// meets the same list.
void onceRead(benchmark::State& state)
{
    Tovrena_QX_Series driver;
    ComInfo info = benchComInfo(false);
    driver.setComInfo(&info);
    for (int i = 0; i < kOnceListLength; ++i) {
        VarInfo waiting;
        waiting.category = i % 12;
        waiting.itemId = i;
        waiting.areaName = QLatin1String(i % 3 == 0 ? "M" : "V");
        waiting.startAddress = 10 * i;
        waiting.count = 1 + i % 4;
        driver.addListOnceReadVar(waiting);
    }
    VarInfo wanted;
    wanted.category = 5;
    wanted.itemId = 100000;
    wanted.areaName = QStringLiteral("V");
    wanted.startAddress = 20;
    wanted.count = 2;
    int length = 0;
    for (auto _ : state) {
        VarInfo var = wanted;
        length = driver.addListOnceReadVar(var);
        testAccess(driver).onceReadList().removeLast();
    }
    if (length != kOnceListLength + 1)
        state.SkipWithError("the one-shot read was not queued");
}

} // namespace

void registerPlanBenchmarks()
{
    for (const bool multiStation : {false, true})
        for (const int count : kPlanSizes)
            benchmark::RegisterBenchmark(planName(multiStation, count).c_str(), rebuild, multiStation, count)
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(onceName().c_str(), onceRead)->Unit(benchmark::kNanosecond);
}

} // namespace qx::bench
