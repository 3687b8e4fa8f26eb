// The host's serial loop against the simulated PLC over a real
// pseudo-terminal: values, writes, stations and faults end to end.
#include "SimulatedLine.h"

#include <set>

namespace {

using namespace qx::host;
using qxtest::SimulatedLine;

// Builds a simulator configuration that differs from the defaults in its station list alone. Tests
// that need faults, pacing or a fixed seed set them on the returned copy before starting the
// simulator.
qx::sim::SimConfig stations(std::vector<int> list)
{
    qx::sim::SimConfig config;
    config.stations = std::move(list);
    return config;
}

// retryLimit counts the repeats after the first attempt: with 2, a request that keeps failing goes
// out three times before the host gives up. With 0, the first failure is already a give-up.
PollSettings settings(int retryLimit = 2, bool multiStation = false)
{
    PollSettings s;
    s.blockSize = 32;
    s.retryLimit = retryLimit;
    s.station = 1;
    s.multiStation = multiStation;
    return s;
}

// A value to place at `address` of `area`: varied, never all zero.
int sample(const qx::RegisterArea& area, int address)
{
    // The area's index shifts the pattern, so equal addresses in neighbouring areas get different
    // values and a mix-up of areas shows.
    const int index = qx::areaIndex(area);
    // A bit is set at every third address, so any run of three or more holds at least one. A word
    // at address 2 of the area with index 0 is 0x0100 + 6 + 1 = 0x0107; the mask keeps large
    // addresses within 16 bits.
    return area.isBit() ? int((address * 7 + index) % 3 == 0) : (0x0100 * (index + 1) + address * 3 + 1) & 0xFFFF;
}

using E2ePolling = SimulatedLine;

TEST_F(E2ePolling, ValuesInTheSimulatorReachGetRegisterDataForEveryArea)
{
    startSimulator(stations({1}));
    connectHost(settings());
    QList<Variable> vars;
    // The loop variable must stay a reference: the variables keep &area beyond the loop, and it
    // has to point into the table, not at a copy that is gone.
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        // The area's start, and its last ten addresses the editor accepts.
        vars << Variable{&area, 0, 3, 1} << Variable{&area, area.lastAddress - 9, 10, 1};
        // Fills the two ranges just appended, the second of which ends exactly on lastAddress.
        for (const Variable& v : {vars[vars.size() - 2], vars.last()})
            for (int a = v.address; a < v.address + v.count; ++a)
                area.isBit() ? simulator_->setBit(1, area, a, sample(area, a) != 0)
                             : simulator_->setWord(1, area, a, static_cast<quint16>(sample(area, a)));
    }
    loop_->setVariables(vars);
    ASSERT_TRUE(pollCycles(2));
    for (const Variable& v : vars)
        EXPECT_EQ(loop_->values(v), simulatorValues(v)) << "case: " << v.name().toStdString();
    EXPECT_EQ(ledger_->statistics().giveUps, 0);
    // Right values are not enough: one that arrived on a second attempt would also fail the test,
    // since no fault is set here.
    EXPECT_EQ(ledger_->statistics().retries, 0);
}

TEST_F(E2ePolling, WritesReachTheSimulatorForEveryWritableArea)
{
    startSimulator(stations({1}));
    connectHost(settings());
    loop_->setVariables({Variable{&area("V"), 0, 1, 1}});
    ASSERT_TRUE(pollCycles(1));
    // Gathers the function codes of the write requests over all areas, to be compared as one set
    // at the end.
    std::set<int> functions;
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        // Bits: two single-coil writes. Words: one word (function 6), then two (16).
        const QList<QPair<Variable, QVector<int>>> writes =
            area.isBit() ? QList<QPair<Variable, QVector<int>>>{{Variable{&area, 20, 2, 1}, {1, 0}},
                                                                {Variable{&area, 23, 1, 1}, {1}}}
                         : QList<QPair<Variable, QVector<int>>>{{Variable{&area, 20, 1, 1}, {0x1234}},
                                                                {Variable{&area, 22, 2, 1}, {0xBEEF, 7}}};
        for (const auto& write : writes) {
            // Marks where this write's exchanges begin, so the loops below leave out those of
            // earlier writes.
            const std::size_t before = exchanges_.size();
            reports_.clear();
            ASSERT_GT(loop_->write(write.first, write.second), 0) << "case: " << area.name;
            ASSERT_TRUE(pollWrites()) << "case: " << area.name;
            EXPECT_EQ(reports_.last().status, 1) << "case: " << area.name;
            // Polling reads share the list, so access picks out the writes. Byte 1 of a Modbus RTU
            // request, after the station, is the function code.
            for (std::size_t i = before; i < exchanges_.size(); ++i)
                if (exchanges_[i].var.access == 1)
                    functions.insert(static_cast<quint8>(exchanges_[i].request.at(1)));
            if (area.writable()) {
                EXPECT_EQ(simulatorValues(write.first), write.second) << "case: " << area.name;
            } else {
                // No request exists for an input area: the value is only local.
                EXPECT_EQ(simulatorValues(write.first), QVector<int>(write.second.size(), 0)) << "case: " << area.name;
                EXPECT_EQ(loop_->values(write.first), write.second) << "case: " << area.name;
                for (std::size_t i = before; i < exchanges_.size(); ++i)
                    EXPECT_EQ(exchanges_[i].var.access, 0) << "case: " << area.name << ": no write request";
            }
        }
    }
    // Bits must go out one coil at a time (5), a lone word with 6 and two words with 16. Bits
    // grouped into one request would add function 15 and break the equality.
    EXPECT_EQ(functions, (std::set<int>{5, 6, 16}));
    EXPECT_EQ(ledger_->statistics().giveUps, 0);
}

TEST_F(E2ePolling, StationsKeepApartAndABroadcastReachesEveryOne)
{
    startSimulator(stations({1, 2, 3}));
    connectHost(settings(0, true));
    QList<Variable> vars;
    // Station 2, for example, holds words 200 and 201 and bit M 10, so a value filed under the
    // wrong station cannot match. The host also polls station 4, which the simulator was not
    // given.
    for (int station = 1; station <= 4; ++station) {
        vars << Variable{&area("V"), 0, 2, station} << Variable{&area("M"), 8, 8, station};
        simulator_->setWord(station, "V", 0, static_cast<quint16>(100 * station));
        simulator_->setWord(station, "V", 1, static_cast<quint16>(100 * station + 1));
        simulator_->setBit(station, "M", 8 + station, true);
    }
    loop_->setVariables(vars);
    ASSERT_TRUE(pollCycles(2));
    for (const Variable& v : vars) {
        // Station 4 is not on the line: it never answers, and reads as zero.
        const QVector<int> expected = v.station == 4 ? QVector<int>(v.count, 0) : simulatorValues(v, v.station);
        EXPECT_EQ(loop_->values(v), expected) << "case: " << v.name().toStdString() << " station " << v.station;
    }
    // 41 is the no-reply code with category 0. Equality with the total shows that no give-up had
    // another cause.
    EXPECT_EQ(ledger_->statistics().giveUpsByCode.value(41), ledger_->statistics().giveUps);
    EXPECT_GE(ledger_->statistics().giveUps, 4) << "both blocks of station 4, both cycles";

    reports_.clear();
    // Station 0 is the Modbus broadcast address: one request is meant for all stations, and none
    // replies.
    ASSERT_GT(loop_->write(Variable{&area("V"), 50, 2, 0}, {777, 778}), 0);
    ASSERT_TRUE(pollWrites());
    EXPECT_EQ(reports_.last().status, 1);
    // Nothing answers a broadcast: a reply to a later request shows that the
    // simulator has served it.
    ASSERT_TRUE(pollCycles(1));
    for (int station = 1; station <= 3; ++station) {
        EXPECT_EQ(simulator_->word(station, "V", 50), 777) << "station " << station;
        EXPECT_EQ(simulator_->word(station, "V", 51), 778) << "station " << station;
    }
    // Polled requests carry stations 1 to 4 in byte 0, so a zero there identifies the broadcast.
    const auto broadcast = std::find_if(exchanges_.begin(), exchanges_.end(),
                                        [](const Exchange& e) { return e.request.at(0) == 0; });
    ASSERT_NE(broadcast, exchanges_.end());
    EXPECT_EQ(broadcast->replyLength, 0);
    EXPECT_TRUE(broadcast->reply.isEmpty());
    // The missing reply counts as success here, whereas for station 4 it ends in code 41.
    EXPECT_EQ(broadcast->result, 1);
}

// A fault on every reply, and the base of the code the driver gives it.
struct FaultCode {
    const char* name;
    // A pointer to member, so that one test body can switch on a different rate for each row.
    double qx::sim::FaultRates::*fault;
    // The reported code is this base plus the request's category: 41 with category 3 gives 44.
    int base;
};

// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const FaultCode& row, std::ostream* out) { *out << row.name; }

// SimulatedLine is already a fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class E2eFaultCode : public SimulatedLine, public ::testing::WithParamInterface<FaultCode> {};

TEST_P(E2eFaultCode, RetriesThenGivesUpWithItsCode)
{
    const FaultCode& c = GetParam();
    startSimulator(stations({1}));
    connectHost(settings(2));
    // With nothing to poll, the results and statistics below belong to the single read alone.
    loop_->setVariables({});
    const Variable target{&area("V"), 10, 2, 1};
    const int category = 3;
    qx::sim::FaultRates faults;
    faults.*c.fault = 1.0;
    simulator_->setFaults(faults);
    loop_->readOnce(target, 1, category);
    ASSERT_TRUE(pollUntil([&] { return !reports_.isEmpty(); }));
    // Two failed attempts that will be retried give 0 each, and the third gives the final code,
    // such as 11 + 3 = 14 for a corrupted CRC.
    EXPECT_EQ(takeResults(), (std::vector<int>{0, 0, c.base + category}));
    EXPECT_EQ(reports_.last().category, category);
    EXPECT_EQ(reports_.last().itemId, 1);
    EXPECT_EQ(reports_.last().status, 2);
    EXPECT_TRUE(ledger_->linkFailed());
    EXPECT_EQ(ledger_->statistics().giveUps, 1);
    EXPECT_EQ(ledger_->statistics().retries, 2);

    // Faults off: the next read is good and brings the new values.
    simulator_->setFaults(qx::sim::FaultRates());
    // New values are set so that the last comparison cannot pass on what the host held before this
    // read.
    simulator_->setWord(1, "V", 10, 0x1234);
    simulator_->setWord(1, "V", 11, 0x5678);
    reports_.clear();
    loop_->readOnce(target, 2, category);
    ASSERT_TRUE(pollUntil([&] { return !reports_.isEmpty(); }));
    EXPECT_EQ(takeResults(), (std::vector<int>{1}));
    EXPECT_EQ(reports_.last().status, 1);
    // One good exchange is enough to clear the link failure set by the give-up.
    EXPECT_FALSE(ledger_->linkFailed());
    EXPECT_EQ(loop_->values(target), simulatorValues(target));
}

// The last three rows share base 71, so the code alone does not tell those faults apart.
const FaultCode kFaultCodes[] = {
    {"no_reply", &qx::sim::FaultRates::noReply, 41},
    {"corrupted_CRC", &qx::sim::FaultRates::badCrc, 11},
    {"truncated", &qx::sim::FaultRates::truncated, 71},
    {"garbage_after_the_reply", &qx::sim::FaultRates::garbage, 71},
    {"exception_reply", &qx::sim::FaultRates::exception, 71},
};

// The row names become part of the test names, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, E2eFaultCode, ::testing::ValuesIn(kFaultCodes),
                         [](const ::testing::TestParamInfo<FaultCode>& row) { return std::string(row.param.name); });

// On a line that keeps its pace a one-word read's reply is slept for whole;
// an exception reply, shorter, still ends the wait when it is in, long
// before the time-out.
TEST_F(E2ePolling, ExceptionOnAPacedLineEndsTheWaitBeforeTheTimeout)
{
    qx::sim::SimConfig config = stations({1});
    config.paced = true;
    startSimulator(config);
    connectHost(settings(0), 3000);
    loop_->setVariables({Variable{&area("V"), 0, 1, 1}});
    // Good replies first: the host has seen the line's pace.
    ASSERT_TRUE(pollCycles(2));
    qx::sim::FaultRates faults;
    faults.exception = 1.0;
    simulator_->setFaults(faults);
    // Drops the good exchanges, so that the three counted below all ran with the fault on.
    exchanges_.clear();
    pollUntil([&] { return exchanges_.size() >= 3; }, 3);
    ASSERT_EQ(exchanges_.size(), 3u);
    for (const Exchange& exchange : exchanges_) {
        EXPECT_EQ(exchange.cause.kind, CauseKind::Exception);
        // Station, function, exception code and two CRC bytes; a good one-word reply would have
        // seven bytes.
        EXPECT_EQ(exchange.reply.size(), 5);
        // Half of the 3000 ms time-out: a host that waited for the missing two bytes would exceed
        // it.
        EXPECT_LT(exchange.responseTime, std::chrono::milliseconds(1500));
    }
}

TEST_F(E2ePolling, DelayedReplyIsNoReplyUnlessTheTimeoutAllowsIt)
{
    qx::sim::SimConfig config = stations({1});
    config.faults.delay = 1.0;
    // 800 ms lies between the two time-outs tried below, so the same delay fails the first case
    // and passes the second.
    config.faults.delayMs = 800;
    startSimulator(config);
    const Variable target{&area("V"), 0, 1, 1};
    const struct {
        const char* name;
        int timeoutMs;  // 0: from the reply length and the baud rate (some 260 ms)
        std::vector<int> results;
    } cases[] = {
        {"computed timeout", 0, {41}},
        {"longer timeout", 3000, {1}},
    };
    for (const auto& c : cases) {
        connectHost(settings(0), c.timeoutMs);
        loop_->setVariables({});
        reports_.clear();
        // Discards what earlier exchanges left, since the comparison below is with the whole list.
        takeResults();
        loop_->readOnce(target, 1, 0);
        ASSERT_TRUE(pollUntil([&] { return !reports_.isEmpty(); })) << "case: " << c.name;
        EXPECT_EQ(takeResults(), c.results) << "case: " << c.name;
        // The late reply has left the simulator before the next case.
        ASSERT_TRUE(waitFor([&] {
            // Both counts come from one snapshot. Once they are equal no reply is still pending
            // that the next case could take for its own.
            const qx::sim::FaultCounts counts = simulator_->counts();
            return counts.replies == counts.requests;
        }));
    }
}

TEST_F(E2ePolling, ValuesConvergeOnceFaultsStop)
{
    qx::sim::SimConfig config = stations({1});
    config.seed = 7;
    config.faults.noReply = 0.1;
    config.faults.badCrc = 0.1;
    config.faults.truncated = 0.1;
    config.faults.garbage = 0.1;
    config.faults.exception = 0.1;
    // With one retry allowed, a give-up takes two failed attempts in a row; the five rates
    // together make both outcomes turn up during the run.
    startSimulator(config);
    // A short time-out keeps the lost replies cheap.
    connectHost(settings(1), 50);
    QList<Variable> vars;
    for (const qx::RegisterArea& area : qx::kRegisterAreas)
        vars << Variable{&area, 4, area.isBit() ? 12 : 3, 1};
    loop_->setVariables(vars);
    // The condition never holds, so polling runs to its limit and the result is of no interest.
    pollUntil([] { return false; }, 150);
    // Shows that the faults really struck; otherwise the recovery below would prove nothing.
    EXPECT_GT(ledger_->statistics().retries, 0);
    EXPECT_GT(ledger_->statistics().giveUps, 0);

    simulator_->setFaults(qx::sim::FaultRates());
    // Words 4, 5 and 6 become 44, 55 and 66, and the odd bits are set, so the host has to fetch
    // fresh values to match.
    for (const Variable& v : vars)
        for (int a = v.address; a < v.address + v.count; ++a)
            v.area->isBit() ? simulator_->setBit(1, *v.area, a, (a & 1) != 0)
                            : simulator_->setWord(1, *v.area, a, static_cast<quint16>(a * 11));
    ASSERT_TRUE(pollCycles(2));
    for (const Variable& v : vars)
        EXPECT_EQ(loop_->values(v), simulatorValues(v)) << "case: " << v.name().toStdString();
    EXPECT_FALSE(ledger_->linkFailed());
}

} // namespace
