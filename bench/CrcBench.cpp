// The CRC-16 over the longest frame the line carries.
#include "Cases.h"

#include "modbus/Crc16.h"

#include <benchmark/benchmark.h>

#include <array>

namespace qx::bench {

namespace {

void crc256(benchmark::State& state)
{
    std::array<char, 256> bytes{};
    // 37 is odd, so the 256 products modulo 256 give each byte value once.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 37u);
    for (auto _ : state) {
        // Makes the compiler assume the bytes may have changed; otherwise it could compute the CRC
        // once and reuse it.
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(modbusCrc16(bytes.data(), static_cast<int>(bytes.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

} // namespace

void registerCrcBenchmarks()
{
    benchmark::RegisterBenchmark(crcName().c_str(), crc256)->Unit(benchmark::kNanosecond);
}

} // namespace qx::bench
