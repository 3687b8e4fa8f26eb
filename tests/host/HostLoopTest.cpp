// The host's side of one exchange: what it hands to DataCom when frames that
// don't answer the request arrive before, instead of or beside the reply.
#include "exchange/HostLoop.h"
#include "HostTestSupport.h"

#include <deque>
#include <utility>

#include <gtest/gtest.h>

namespace {

using namespace qx::host;

// Each receive() hands out the next chunk: the chunks given for the request,
// then, when `answer` is set, the fake PLC's reply.
class ScriptedLine : public Transport {
public:
    ScriptedLine(qxtest::FakePlc& plc, std::vector<QByteArray> before, bool answer)
        : plc_(plc), before_(std::move(before)), answer_(answer) {}

    void dropInput() override { chunks_.clear(); }
    bool send(const QByteArray& bytes) override
    {
        chunks_.assign(before_.begin(), before_.end());
        if (answer_)
            chunks_.push_back(plc_.answer(bytes));
        return true;
    }
    QByteArray receive(int, int, Clock::time_point) override
    {
        if (chunks_.empty())
            return QByteArray();
        QByteArray out = chunks_.front();
        chunks_.pop_front();
        return out;
    }
    QString errorText() const override { return QString(); }

private:
    qxtest::FakePlc& plc_;
    std::vector<QByteArray> before_;
    bool answer_;
    std::deque<QByteArray> chunks_;
};

QByteArray frame(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(static_cast<char>(b));
    return qxtest::withCrc(out);
}

// Each would pass the driver's length and CRC check as the reply to a one-word read.
const QByteArray kOtherStation = frame({0x02, 0x03, 0x02, 0x11, 0x11});
const QByteArray kOtherFunction = frame({0x01, 0x01, 0x02, 0x11, 0x11});
const QByteArray kException = frame({0x01, 0x83, 0x02});

// Frames that come before the reply to a one-word read, or instead of it.
struct ForeignFrames {
    const char* name;
    std::vector<QByteArray> before;
    bool answer;
    int result;          // DataCom's
    qint64 dropped;
    int value;           // of the word read afterwards
};

void PrintTo(const ForeignFrames& row, std::ostream* out) { *out << row.name; }

class HostForeignFrames : public ::testing::TestWithParam<ForeignFrames> {};

TEST_P(HostForeignFrames, AreDroppedAndTheReplyTaken)
{
    const ForeignFrames& c = GetParam();
    const auto driver = qxtest::loadBuiltDriver();
    ASSERT_TRUE(driver);
    qxtest::FakePlc plc(1);
    plc.setWord("V", 10, 0x1234);
    ScriptedLine line(plc, c.before, c.answer);
    PollSettings settings;
    settings.retryLimit = 5;
    qxtest::LedgeredLoop polled(driver->api(), line, LineTiming(LineSettings()), settings);
    HostLoop& loop = polled.loop;
    const Variable v10{qx::findArea(QStringLiteral("V")), 10, 1, 1};
    loop.setVariables({v10});
    int result = -1;
    loop.onExchange = [&](const Exchange& exchange) { result = exchange.result; };
    ASSERT_EQ(loop.exchange(), ExchangeOutcome::Done);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(polled.ledger.statistics().foreignFrames, c.dropped);
    EXPECT_EQ(loop.values(v10), QVector<int>{c.value});
}

const ForeignFrames kForeignFrames[] = {
    {"reply alone", {}, true, 1, 0, 0x1234},
    {"another station's frame first", {kOtherStation}, true, 1, 1, 0x1234},
    {"a late reply to another function first", {kOtherFunction}, true, 1, 1, 0x1234},
    {"nothing but a foreign frame", {kOtherStation}, false, 0, 1, 0},
    {"two foreign frames", {kOtherFunction, kOtherStation}, false, 0, 2, 0},
    {"an exception answers the request", {kException}, false, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostForeignFrames, ::testing::ValuesIn(kForeignFrames),
                         [](const ::testing::TestParamInfo<ForeignFrames>& row) {
                             return qxtest::caseName(row.param.name);
                         });

const qx::RegisterArea* const kV = qx::findArea(QStringLiteral("V"));
const qx::RegisterArea* const kY = qx::findArea(QStringLiteral("Y"));

// A write, and an acknowledgement of some write that arrives before its own.
struct LateAcknowledgement {
    const char* name;
    Variable target;
    QVector<int> values;
    QByteArray before;   // arrives first
    int result;
    qint64 dropped;
};

void PrintTo(const LateAcknowledgement& row, std::ostream* out) { *out << row.name; }

class HostLateAcknowledgement : public ::testing::TestWithParam<LateAcknowledgement> {};

TEST_P(HostLateAcknowledgement, OfAnotherWriteIsDropped)
{
    const LateAcknowledgement& c = GetParam();
    const auto driver = qxtest::loadBuiltDriver();
    ASSERT_TRUE(driver);
    qxtest::FakePlc plc(1);
    ScriptedLine line(plc, {c.before}, true);
    qxtest::LedgeredLoop polled(driver->api(), line, LineTiming(LineSettings()), PollSettings());
    HostLoop& loop = polled.loop;
    loop.setVariables({});
    ASSERT_GT(loop.write(c.target, c.values), 0);
    int result = -1;
    loop.onExchange = [&](const Exchange& exchange) { result = exchange.result; };
    ASSERT_EQ(loop.exchange(), ExchangeOutcome::Done);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(polled.ledger.statistics().foreignFrames, c.dropped);
    for (int i = 0; i < c.values.size(); ++i) {
        const int held = c.target.area->isBit() ? int(plc.bit(*c.target.area, c.target.address + i))
                                                : int(plc.word(*c.target.area, c.target.address + i));
        EXPECT_EQ(held, c.values[i]) << "element " << i;
    }
}

const LateAcknowledgement kLateAcknowledgements[] = {
    {"single register, another address", {kV, 20, 1, 1}, {0x4321}, frame({0x01, 0x06, 0x02, 0x0A, 0x00, 0x01}), 1, 1},
    {"single register, another value", {kV, 21, 1, 1}, {0x4321}, frame({0x01, 0x06, 0x02, 0x15, 0x00, 0x01}), 1, 1},
    {"coil, the other state", {kY, 3, 1, 1}, {1}, frame({0x01, 0x05, 0x06, 0x03, 0x00, 0x00}), 1, 1},
    {"registers, another quantity", {kV, 30, 2, 1}, {7, 8}, frame({0x01, 0x10, 0x02, 0x1E, 0x00, 0x03}), 1, 1},
    {"the same acknowledgement", {kV, 40, 1, 1}, {5}, frame({0x01, 0x06, 0x02, 0x28, 0x00, 0x05}), 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostLateAcknowledgement, ::testing::ValuesIn(kLateAcknowledgements),
                         [](const ::testing::TestParamInfo<LateAcknowledgement>& row) {
                             return qxtest::caseName(row.param.name);
                         });

} // namespace

namespace {

// Hands out the fake PLC's reply in pieces as large as each receive() paces
// for, as a paced line has them in by then, and records what each asked
// for: the bytes waited for and those paced for.
class PiecewiseLine : public Transport {
public:
    explicit PiecewiseLine(qxtest::FakePlc& plc) : plc_(plc) {}

    void dropInput() override { pending_.clear(); }
    bool send(const QByteArray& bytes) override
    {
        pending_ = plc_.answer(bytes);
        return true;
    }
    QByteArray receive(int expected, int paceFor, Clock::time_point) override
    {
        asked.emplace_back(expected, paceFor);
        const QByteArray out = pending_.left(paceFor);
        pending_.remove(0, out.size());
        return out;
    }
    QString errorText() const override { return QString(); }

    std::vector<std::pair<int, int>> asked;

private:
    qxtest::FakePlc& plc_;
    QByteArray pending_;
};

using Asked = std::vector<std::pair<int, int>>;

// A reply of a read, as it comes or as a fault makes it, and what the wait
// asked the line for.
struct PacedReply {
    int address;  // of its own: the driver's image outlives a test in one process
    const char* name;
    int words;
    qxtest::FakePlc::Fault fault;
    Asked asked;  // bytes each receive() waited for, and paced for
    CauseKind cause;
    int exceptionCode;
};

void PrintTo(const PacedReply& row, std::ostream* out) { *out << row.name; }

class HostPacedReply : public ::testing::TestWithParam<PacedReply> {};

// A reply only a little longer than an exception is paced for whole; a
// longer one is looked at after its first five bytes. Either way an
// exception ends the wait once its five bytes are in.
TEST_P(HostPacedReply, ExceptionEndsTheWaitAndIsNamed)
{
    const PacedReply& c = GetParam();
    const auto driver = qxtest::loadBuiltDriver();
    ASSERT_TRUE(driver);
    qxtest::FakePlc plc(1);
    PiecewiseLine line(plc);
    qxtest::LedgeredLoop polled(driver->api(), line, LineTiming(LineSettings()), PollSettings());
    HostLoop& loop = polled.loop;
    loop.setVariables({Variable{qx::findArea(QStringLiteral("V")), c.address, c.words, 1}});
    plc.misbehave(c.fault, 1, 0x03);
    Exchange seen;
    loop.onExchange = [&](const Exchange& exchange) { seen = exchange; };
    ASSERT_EQ(loop.exchange(), ExchangeOutcome::Done);
    EXPECT_EQ(line.asked, c.asked);
    EXPECT_EQ(seen.cause.kind, c.cause);
    EXPECT_EQ(seen.cause.exceptionCode, c.exceptionCode);
    EXPECT_EQ(seen.result, c.cause == CauseKind::None ? 1 : 0);
    EXPECT_EQ(polled.ledger.statistics().lastError, c.cause == CauseKind::None ? std::string() : failureText(seen));
    // A failed request is retried first: a good reply to it leaves the
    // driver free for the next test's request.
    plc.misbehave(qxtest::FakePlc::Fault::None, 0);
    if (seen.result != 1) {
        ASSERT_EQ(loop.exchange(), ExchangeOutcome::Done);
    }
}

const PacedReply kPacedReplies[] = {
    {10, "normal reply: its start, then the rest", 2, qxtest::FakePlc::Fault::None, {{5, 5}, {4, 4}},
     CauseKind::None, 0},
    {20, "exception: its five bytes are all", 2, qxtest::FakePlc::Fault::Exception, {{5, 5}}, CauseKind::Exception, 3},
    {30, "bad CRC", 2, qxtest::FakePlc::Fault::BadCrc, {{5, 5}, {4, 4}}, CauseKind::BadCrc, 0},
    {40, "cut short", 2, qxtest::FakePlc::Fault::ShortReply, {{5, 5}, {4, 4}}, CauseKind::WrongLength, 0},
    {50, "nothing", 2, qxtest::FakePlc::Fault::Silent, {{5, 5}}, CauseKind::NoReply, 0},
    {60, "short reply: paced for whole", 1, qxtest::FakePlc::Fault::None, {{5, 7}}, CauseKind::None, 0},
    {70, "exception to a short reply's request", 1, qxtest::FakePlc::Fault::Exception, {{5, 7}},
     CauseKind::Exception, 3},
    {80, "short reply with a bad CRC", 1, qxtest::FakePlc::Fault::BadCrc, {{5, 7}}, CauseKind::BadCrc, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostPacedReply, ::testing::ValuesIn(kPacedReplies),
                         [](const ::testing::TestParamInfo<PacedReply>& row) {
                             return qxtest::caseName(row.param.name);
                         });

// A retry limit, and how many times each request fails before its good reply.
struct RetryBudget {
    const char* name;
    int retryLimit;
    int failuresEach;   // before the good reply, for each request
    bool givenUp;
};

void PrintTo(const RetryBudget& row, std::ostream* out) { *out << row.name; }

class HostRetryBudget : public ::testing::TestWithParam<RetryBudget> {};

// Every request gets the whole retry budget, however many requests before
// it needed retries.
TEST_P(HostRetryBudget, IsPerRequest)
{
    const RetryBudget& c = GetParam();
    const auto driver = qxtest::loadBuiltDriver();
    ASSERT_TRUE(driver);
    qxtest::FakePlc plc(1);
    qxtest::FakeLine line(plc);
    PollSettings settings;
    settings.retryLimit = c.retryLimit;
    qxtest::LedgeredLoop polled(driver->api(), line, LineTiming(LineSettings()), settings);
    HostLoop& loop = polled.loop;
    // Three blocks: a word area and two bit areas.
    loop.setVariables({Variable{qx::findArea(QStringLiteral("V")), 0, 2, 1},
                       Variable{qx::findArea(QStringLiteral("M")), 0, 8, 1},
                       Variable{qx::findArea(QStringLiteral("Y")), 0, 8, 1}});
    for (int request = 0; request < 6; ++request) {
        plc.misbehave(qxtest::FakePlc::Fault::BadCrc, c.failuresEach);
        int result = 0;
        loop.onExchange = [&](const Exchange& exchange) { result = exchange.result; };
        for (int tries = 0; result == 0 && tries <= c.failuresEach; ++tries)
            ASSERT_EQ(loop.exchange(), ExchangeOutcome::Done);
        EXPECT_EQ(result, c.givenUp ? 11 : 1) << "request " << request;
        plc.misbehave(qxtest::FakePlc::Fault::None, 0);
    }
    EXPECT_EQ(polled.ledger.statistics().giveUps, c.givenUp ? 6 : 0);
}

const RetryBudget kRetryBudgets[] = {
    {"limit 1, one failure each", 1, 1, false},
    {"limit 3, three failures each", 3, 3, false},
    {"limit 0, none", 0, 0, false},
    {"limit 2, three failures each", 2, 3, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostRetryBudget, ::testing::ValuesIn(kRetryBudgets),
                         [](const ::testing::TestParamInfo<RetryBudget>& row) {
                             return qxtest::caseName(row.param.name);
                         });

} // namespace
