// One exchange as the host's polling loop makes it: ComCommunication builds
// the frame, DataCom checks a correct reply, decodes it and completes the
// entry. Each case sets the line time of its request and reply beside the
// driver's time; the closing table sets the two against each other.
#include "BenchSupport.h"
#include "Cases.h"

#include "driver/DriverTestAccess.h"

#include <benchmark/benchmark.h>

namespace qx::bench {

namespace {

// The host's completion report; the work it does here is nothing.
int g_reports = 0;
void countReport(int, int, int, int) { ++g_reports; }

VarInfo caseEntry(const ExchangeCase& c)
{
    VarInfo entry;
    entry.category = c.write ? 3 : 0;
    entry.itemId = c.write ? 42 : -1;
    entry.access = c.write ? 1 : 0;
    entry.areaName = QLatin1String(c.area);
    entry.startAddress = c.start;
    entry.station = 1;
    entry.count = c.count;
    if (c.write) {
        entry.data = findArea(entry.areaName)->isBit() ? QByteArray(c.count, '\1') : QByteArray(2 * c.count, '\x33');
    }
    return entry;
}

// A write entry is filed again before each exchange, as the host's writes
// arrive; the filing is timed with the exchange. The write burst is cleared
// so that every call serves the write (with only writes waiting, the sixth
// call in a row would otherwise find nothing to send and reset it).
void fileEntry(Tovrena_QX_Series& driver, const ExchangeCase& c, const VarInfo& entry)
{
    if (!c.write)
        return;
    driver.addListWriteVar(entry);
    testAccess(driver).writeBurst() = 0;
}

void exchange(benchmark::State& state, const ExchangeCase& c)
{
    Tovrena_QX_Series driver;
    ComInfo info = benchComInfo(false);
    driver.setComInfo(&info);
    driver.registerCallback(countReport, 0);
    const VarInfo entry = caseEntry(c);
    if (!c.write)
        driver.addListReadVar(entry);

    // The first exchange shows the frame's sizes and yields its reply.
    fileEntry(driver, c, entry);
    const RequestFrame* first = driver.comCommunication();
    if (!first) {
        state.SkipWithError("the driver built no frame");
        return;
    }
    const int requestBytes = first->requestLength;
    const QByteArray reply = correctReply(first->requestBytes, first->replyDataBytes);
    if (reply.size() != first->replyLength || driver.dataCom(reply) != 1) {
        state.SkipWithError("the reply was not accepted");
        return;
    }

    int failed = 0;
    for (auto _ : state) {
        fileEntry(driver, c, entry);
        RequestFrame* frame = driver.comCommunication();
        benchmark::DoNotOptimize(frame);
        failed += driver.dataCom(reply) != 1;
    }
    if (failed != 0)
        state.SkipWithError("a reply was not accepted");
    const double line = lineSeconds(requestBytes, reply.size());
    state.counters[kRequestBytes] = requestBytes;
    state.counters[kReplyBytes] = reply.size();
    state.counters[kLineMicros] = line * 1e6;
}

} // namespace

void registerExchangeBenchmarks()
{
    for (const ExchangeCase& c : kExchangeCases)
        benchmark::RegisterBenchmark(exchangeName(c).c_str(), exchange, c)->Unit(benchmark::kNanosecond);
}

} // namespace qx::bench
