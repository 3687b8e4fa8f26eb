// Multi-station values: the host's reads of 100 words and of 100 bits, and
// the decoding of a 125-word reply, with the StationValueList holding few or
// many records. The records read are the last ones created, so a search
// from the front of the list would pass every other record first.
#include "BenchSupport.h"
#include "Cases.h"

#include "driver/DriverTestAccess.h"
#include "modbus/ReplyDecode.h"
#include "modbus/RequestBuilder.h"

#include <benchmark/benchmark.h>

namespace qx::bench {

namespace {

constexpr int kTargetStation = 1;
constexpr int kReadWords = 100;
constexpr int kReadBits = 100;
constexpr int kDecodeWords = 125;

// Records of other stations, every area in turn, until the list holds
// `records` minus the `reserved` that the measured call will use.
void fillOtherStations(qx::StationValueList& list, int records, int reserved)
{
    int station = kTargetStation + 1;
    int index = 0;
    while (list.size() < records - reserved) {
        const RegisterArea& area = kRegisterAreas[static_cast<std::size_t>(index % kAreaCount)];
        const int step = area.isBit() ? 8 : 1;
        const int slots = area.capacity / step;
        list.findOrAdd(station, area, index / kAreaCount % slots * step);
        if (++index == kAreaCount * 256) {
            index = 0;
            ++station;
        }
    }
}

struct StationDriver {
    explicit StationDriver(int records, int reserved)
    {
        driver.setComInfo(&info);
        fillOtherStations(testAccess(driver).stationValues(), records, reserved);
    }
    ComInfo info = benchComInfo(true);
    Tovrena_QX_Series driver;
};

void getValues(benchmark::State& state, StationCase which, int records)
{
    const bool bits = which == StationCase::GetBits;
    const QString area = QLatin1String(bits ? "M" : "V");
    const int count = bits ? kReadBits : kReadWords;
    const int reserved = bits ? (kReadBits + 7) / 8 : kReadWords;
    StationDriver fixture(records, reserved);
    Tovrena_QX_Series& driver = fixture.driver;
    QByteArray values;
    driver.getRegisterData(area, 0, kTargetStation, values, count); // creates the records read
    for (auto _ : state) {
        driver.getRegisterData(area, 0, kTargetStation, values, count);
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["records"] = testAccess(driver).stationValues().size();
}

void decodeReply(benchmark::State& state, int records)
{
    StationDriver fixture(records, std::min(records, kDecodeWords));
    Tovrena_QX_Series& driver = fixture.driver;
    VarInfo block;
    block.areaName = QStringLiteral("V");
    block.station = kTargetStation;
    block.count = kDecodeWords;
    QList<RequestFrame> queue;
    BuildReadRequest(block, queue, fixture.info);
    const RequestFrame& frame = queue.first();
    const QByteArray reply = correctReply(frame.requestBytes, frame.replyDataBytes);
    for (auto _ : state) {
        qx::MutexLocker lock(testAccess(driver).imageMutex()); // as DataCom holds it
        ReplyDecode(frame, reply, true, testAccess(driver).registerImage(), testAccess(driver).stationValues());
    }
    state.counters["records"] = testAccess(driver).stationValues().size();
}

} // namespace

void registerStationBenchmarks()
{
    for (const int records : kRecordCounts) {
        for (const StationCase which : {StationCase::GetWords, StationCase::GetBits})
            benchmark::RegisterBenchmark(stationName(which, records).c_str(), getValues, which, records)
                ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(stationName(StationCase::Decode, records).c_str(), decodeReply, records)
            ->Unit(benchmark::kNanosecond);
    }
}

} // namespace qx::bench
