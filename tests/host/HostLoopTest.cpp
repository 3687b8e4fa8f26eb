// The host's side of one exchange: what it hands to DataCom when frames that
// don't answer the request arrive before, instead of or beside the reply.
#include "HostLoop.h"
#include "HostTestSupport.h"

#include <deque>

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
    QByteArray receive(int, Clock::time_point) override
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

TEST(HostExchange, FramesThatDontAnswerTheRequestAreDropped)
{
    const auto driver = qxtest::loadBuiltDriver();
    ASSERT_TRUE(driver);
    // Each would pass the driver's length and CRC check as the reply to a one-word read.
    const QByteArray otherStation = frame({0x02, 0x03, 0x02, 0x11, 0x11});
    const QByteArray otherFunction = frame({0x01, 0x01, 0x02, 0x11, 0x11});
    const QByteArray exception = frame({0x01, 0x83, 0x02});
    const struct {
        const char* name;
        std::vector<QByteArray> before;
        bool answer;
        int result;          // DataCom's
        qint64 dropped;
        int value;           // of the word read afterwards
    } cases[] = {
        {"reply alone", {}, true, 1, 0, 0x1234},
        {"another station's frame first", {otherStation}, true, 1, 1, 0x1234},
        {"a late reply to another function first", {otherFunction}, true, 1, 1, 0x1234},
        {"nothing but a foreign frame", {otherStation}, false, 0, 1, 0},
        {"two foreign frames", {otherFunction, otherStation}, false, 0, 2, 0},
        {"an exception answers the request", {exception}, false, 0, 0, 0},
    };
    int address = 0;
    for (const auto& c : cases) {
        // A word of its own for each case: the driver's image outlives the loops.
        address += 10;
        qxtest::FakePlc plc(1);
        plc.setWord("V", address, 0x1234);
        ScriptedLine line(plc, c.before, c.answer);
        PollSettings settings;
        settings.retryLimit = 5;
        HostLoop loop(driver->api(), line, LineTiming(LineSettings()), settings);
        const Variable v0{qx::findArea(QStringLiteral("V")), address, 1, 1};
        loop.setVariables({v0});
        int result = -1;
        loop.onExchange = [&](const Exchange& exchange) { result = exchange.result; };
        ASSERT_EQ(loop.exchange(), ExchangeOutcome::Done) << "case: " << c.name;
        EXPECT_EQ(result, c.result) << "case: " << c.name;
        EXPECT_EQ(loop.statistics().foreignFrames, c.dropped) << "case: " << c.name;
        EXPECT_EQ(loop.values(v0), QVector<int>{c.value}) << "case: " << c.name;
    }
}

} // namespace

namespace {

TEST(HostExchange, LateAcknowledgementOfAnotherWriteIsDropped)
{
    const auto driver = qxtest::loadBuiltDriver();
    ASSERT_TRUE(driver);
    const qx::RegisterArea* v = qx::findArea(QStringLiteral("V"));
    const qx::RegisterArea* y = qx::findArea(QStringLiteral("Y"));
    const struct {
        const char* name;
        Variable target;
        QVector<int> values;
        QByteArray before;   // arrives first
        int result;
        qint64 dropped;
    } cases[] = {
        {"single register, another address", {v, 20, 1, 1}, {0x4321}, frame({0x01, 0x06, 0x02, 0x0A, 0x00, 0x01}), 1, 1},
        {"single register, another value", {v, 21, 1, 1}, {0x4321}, frame({0x01, 0x06, 0x02, 0x15, 0x00, 0x01}), 1, 1},
        {"coil, the other state", {y, 3, 1, 1}, {1}, frame({0x01, 0x05, 0x06, 0x03, 0x00, 0x00}), 1, 1},
        {"registers, another quantity", {v, 30, 2, 1}, {7, 8}, frame({0x01, 0x10, 0x02, 0x1E, 0x00, 0x03}), 1, 1},
        {"the same acknowledgement", {v, 40, 1, 1}, {5}, frame({0x01, 0x06, 0x02, 0x28, 0x00, 0x05}), 1, 0},
    };
    for (const auto& c : cases) {
        qxtest::FakePlc plc(1);
        ScriptedLine line(plc, {c.before}, true);
        HostLoop loop(driver->api(), line, LineTiming(LineSettings()), PollSettings());
        loop.setVariables({});
        ASSERT_GT(loop.write(c.target, c.values), 0) << "case: " << c.name;
        int result = -1;
        loop.onExchange = [&](const Exchange& exchange) { result = exchange.result; };
        ASSERT_EQ(loop.exchange(), ExchangeOutcome::Done) << "case: " << c.name;
        EXPECT_EQ(result, c.result) << "case: " << c.name;
        EXPECT_EQ(loop.statistics().foreignFrames, c.dropped) << "case: " << c.name;
        for (int i = 0; i < c.values.size(); ++i) {
            const int held = c.target.area->isBit() ? int(plc.bit(*c.target.area, c.target.address + i))
                                                    : int(plc.word(*c.target.area, c.target.address + i));
            EXPECT_EQ(held, c.values[i]) << "case: " << c.name;
        }
    }
}

} // namespace
