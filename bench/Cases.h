// The measured cases, by name: the benchmarks register them and the summary
// finds their results under the same names.
#ifndef QX_BENCH_CASES_H
#define QX_BENCH_CASES_H

#include <string>

namespace qx::bench {

// One exchange: ComCommunication, then DataCom with a correct reply.
struct ExchangeCase {
    const char* label;
    const char* area;
    int start;
    int count; // words, bytes of a bit read, or bits of a bit write
    bool write;
};

inline constexpr ExchangeCase kExchangeCases[] = {
    {"read 1 word", "V", 100, 1, false},
    {"read 125 words", "V", 0, 125, false},
    {"read 2000 bits", "M", 0, 250, false},
    {"write 1 bit", "Y", 5, 1, true},
    {"write 123 words", "V", 200, 123, true},
};

// Sizes of the variable sets planned, and of the StationValueList read.
inline constexpr int kPlanSizes[] = {1000, 10000, 100000};
inline constexpr int kRecordCounts[] = {100, 10000, 100000};
inline constexpr int kOnceListLength = 1000;

inline std::string exchangeName(const ExchangeCase& c) { return std::string("exchange: ") + c.label; }
inline std::string planName(bool multiStation, int vars)
{
    return std::string(multiStation ? "ReCreatReadVarList multi-station/" : "ReCreatReadVarList/") + std::to_string(vars);
}
inline std::string onceName() { return "AddListOnceReadVar into " + std::to_string(kOnceListLength); }

enum class StationCase { GetWords, GetBits, Decode };
inline std::string stationName(StationCase c, int records)
{
    const char* label = c == StationCase::GetWords ? "GetRegisterData 100 words"
        : c == StationCase::GetBits               ? "GetRegisterData 100 bits"
                                                  : "ReplyDecode 125 words";
    return std::string(label) + " multi-station/" + std::to_string(records);
}
inline std::string crcName() { return "modbusCrc16 256 bytes"; }

// Counter names the summary reads.
inline constexpr const char* kLineMicros = "line_us";
inline constexpr const char* kRequestBytes = "request_B";
inline constexpr const char* kReplyBytes = "reply_B";

void registerExchangeBenchmarks();
void registerPlanBenchmarks();
void registerStationBenchmarks();
void registerCrcBenchmarks();

} // namespace qx::bench

#endif
