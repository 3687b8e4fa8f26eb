// A planned read list polled against fake PLCs: every frame the cycle sends
// is the one its block asks for, and after one full cycle every variable the
// host planned reads back what the PLC holds, in single- and multi-station
// mode, with realistic mixed lists (several areas, clusters, overlaps,
// repeats, gaps wider than a block).
#include "FakePlc.h"
#include "PlanCases.h"
#include "driver/DriverTestAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using qxtest::FakePlc;

// A recognisable value for every element of every station.
quint16 patternWord(int station, int areaIndex, int address)
{
    return static_cast<quint16>(station * 7919 + areaIndex * 613 + address * 31);
}
bool patternBit(int station, int areaIndex, int address) { return (station + areaIndex + address * 5) % 3 == 0; }

std::vector<Var> mixedVariables(bool multiStation)
{
    std::vector<Var> vars = {
        {"V", 0, 4},     {"V", 2, 6},     {"V", 2, 6},     {"V", 40, 1},    {"V", 300, 130}, // overlap, repeat, long
        {"AI", 10, 2},   {"AQ", 0, 1},    {"TCV", 5, 3},   {"CCV", 0, 2},   {"SV", 20, 4},
        {"X", 3, 5},     {"X", 9, 20},    {"Y", 0, 1},     {"M", 100, 64},  {"M", 104, 3}, // unaligned, nested
        {"SM", 0, 16},   {"S", 7, 2},     {"T", 0, 1},     {"C", 250, 6},   {"M", 2000, 300}, // long bits
        {"nope", 0, 1},  {"V", -1, 2},    {"V", 5, 0},                                       // dropped
    };
    if (multiStation) {
        // The same addresses on three stations, interleaved.
        std::vector<Var> spread;
        int station = 1;
        for (Var var : vars) {
            var.station = station;
            spread.push_back(var);
            station = station % 3 + 1;
            var.station = station;
            spread.push_back(var);
        }
        return spread;
    }
    return vars;
}

struct PlanPoll {
    bool multiStation;
    int blockSize;
};

class PolledPlan : public ::testing::TestWithParam<PlanPoll> {
protected:
    void SetUp() override
    {
        info.blockSize = GetParam().blockSize;
        info.defaultStation = 2;
        info.retryLimit = 0;
        info.multiStation = GetParam().multiStation ? 1 : 0;
        driver->setComInfo(&info);
        for (int station : {1, 2, 3}) {
            auto plc = std::make_unique<FakePlc>(station);
            for (std::size_t a = 0; a < qx::kRegisterAreas.size(); ++a) {
                const qx::RegisterArea& area = qx::kRegisterAreas[a];
                for (int address = 0; address < area.capacity; ++address) {
                    if (area.isBit())
                        plc->setBit(area, address, patternBit(station, static_cast<int>(a), address));
                    else
                        plc->setWord(area, address, patternWord(station, static_cast<int>(a), address));
                }
            }
            plcs.push_back(std::move(plc));
        }
    }

    // The request a block should make: station, function, first Modbus
    // address, quantity (bits for a bit block of `count` bytes).
    static QByteArray expectedRequest(const VarInfo& block)
    {
        const qx::RegisterArea& area = *qx::findArea(block.areaName);
        const int address = area.modbusBase + block.startAddress;
        const int quantity = area.isBit() ? 8 * block.count : block.count;
        QByteArray bytes;
        bytes.append(static_cast<char>(block.station));
        bytes.append(static_cast<char>(area.readFunction));
        bytes.append(static_cast<char>(address >> 8)).append(static_cast<char>(address & 0xFF));
        bytes.append(static_cast<char>(quantity >> 8)).append(static_cast<char>(quantity & 0xFF));
        return qxtest::withCrc(bytes);
    }

    // Polls until the cycle is done, checking each frame against the head
    // of the ReadList it came from.
    void pollOneCycle()
    {
        for (int calls = 0; info.cycleDone == 0; ++calls) {
            ASSERT_LT(calls, 10000) << "the cycle never completes";
            const VarInfo head = testAccess(*driver).readList().first();
            RequestFrame* frame = driver->comCommunication();
            ASSERT_NE(frame, nullptr);
            const QByteArray request = frame->requestBytes.left(frame->requestLength);
            ASSERT_EQ(request, expectedRequest(head)) << blockText(head);
            QByteArray reply;
            for (const auto& plc : plcs) {
                reply = plc->answer(request);
                if (!reply.isEmpty())
                    break;
            }
            ASSERT_EQ(driver->dataCom(reply), 1) << blockText(head);
        }
    }

    std::unique_ptr<Tovrena_QX_Series> driver = std::make_unique<Tovrena_QX_Series>();
    ComInfo info{};
    std::vector<std::unique_ptr<FakePlc>> plcs;
};

TEST_P(PolledPlan, EveryPlannedVariableReadsBackThePlcsValues)
{
    const std::vector<Var> vars = mixedVariables(GetParam().multiStation);
    ASSERT_GT(driver->reCreatReadVarList(addrList(vars)), 0);
    pollOneCycle();

    for (const Var& var : vars) {
        const qx::RegisterArea* area = qx::findArea(QString::fromLatin1(var.area));
        if (!area || var.start < 0 || var.count < 1)
            continue;
        const int station = GetParam().multiStation ? var.station : info.defaultStation;
        const int areaIndex = qx::areaIndex(*area);
        QByteArray values;
        ASSERT_EQ(driver->getRegisterData(QString::fromLatin1(var.area), var.start, station, values, var.count), 1);
        for (int i = 0; i < var.count; ++i) {
            const int address = var.start + i;
            if (area->isBit()) {
                EXPECT_EQ(values.at(i) != 0, patternBit(station, areaIndex, address))
                    << var.area << address << "@" << station;
            } else {
                const quint16 got = static_cast<quint16>(static_cast<quint8>(values.at(2 * i))
                                                         | static_cast<quint8>(values.at(2 * i + 1)) << 8);
                EXPECT_EQ(got, patternWord(station, areaIndex, address)) << var.area << address << "@" << station;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PolledPlan,
                         ::testing::Values(PlanPoll{false, 32}, PlanPoll{false, 1}, PlanPoll{true, 16},
                                           PlanPoll{true, 125}),
                         [](const auto& param) {
                             return std::string(param.param.multiStation ? "multi" : "single") + "_block"
                                 + std::to_string(param.param.blockSize);
                         });

} // namespace
