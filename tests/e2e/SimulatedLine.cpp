/*
 * Joins an in-process simulated PLC to a real HostLoop over a pseudo-terminal, for tests that
 * drive the host exchange by exchange. A test calls startSimulator, then connectHost, then the
 * poll methods. Each exchange is recorded through the loop's callback, while pollUntil gathers the
 * reports, and both records carry over when connectHost is called again.
 */
#include "SimulatedLine.h"

#include "HostProgram.h"
#include "support/Eventually.h"
#include "support/Succeeded.h"

#include <thread>

namespace qxtest {

using namespace qx::host;

void SimulatedLine::TearDown()
{
    // The loop was built on a reference to the line, so it goes first.
    loop_.reset();
    line_.reset();
    if (simulator_)
        simulator_->stop();
}

void SimulatedLine::startSimulator(const qx::sim::SimConfig& config)
{
    simulator_ = std::make_unique<qx::sim::Simulator>(config);
    ASSERT_TRUE(succeeded(simulator_->openPty()));
    ASSERT_TRUE(succeeded(simulator_->start()));
}

void SimulatedLine::connectHost(const PollSettings& settings, int timeoutMs)
{
    ASSERT_TRUE(simulator_);
    if (!driver_) {
        QString error;
        driver_ = DriverLibrary::load(defaultDriverPath(), &error);
        ASSERT_TRUE(driver_) << error.toStdString();
    }
    // Frees the old loop before the line it refers to is replaced below.
    loop_.reset();
    LineSettings line;
    line.device = QString::fromStdString(simulator_->devicePath());
    line.timeoutMs = timeoutMs;
    line_ = std::make_unique<SerialTransport>();
    QString error;
    ASSERT_TRUE(line_->open(line, &error)) << error.toStdString();
    loop_ = std::make_unique<HostLoop>(driver_->api(), *line_, LineTiming(line), settings);
    loop_->onExchange = [this](const Exchange& exchange) { exchanges_.push_back(exchange); };
}

bool SimulatedLine::pollUntil(const std::function<bool()>& done, int maxExchanges)
{
    for (int i = 0; i < maxExchanges; ++i) {
        // Reports are collected before done is asked, so the condition sees those of the latest
        // exchange.
        reports_ += loop_->takeReports();
        if (done())
            return true;
        if (loop_->exchange() == ExchangeOutcome::LineFailed) {
            ADD_FAILURE() << "line failed: " << loop_->lineError().toStdString();
            return false;
        }
    }
    reports_ += loop_->takeReports();
    return done();
}

bool SimulatedLine::pollCycles(int cycles)
{
    // Counts from the present total: at 5 cycles, asking for 2 polls until 7.
    const qint64 until = loop_->statistics().cycles + cycles;
    return pollUntil([&] { return loop_->statistics().cycles >= until; });
}

bool SimulatedLine::pollWrites()
{
    return pollUntil([&] {
        return loop_->pendingWrites() == 0 && !reports_.isEmpty() && reports_.last().itemId == -1;
    });
}

bool SimulatedLine::waitFor(const std::function<bool()>& done)
{
    return eventually(done);
}

std::vector<int> SimulatedLine::takeResults()
{
    std::vector<int> out;
    // The position is kept between calls, so each result is handed out once.
    for (; resultsTaken_ < exchanges_.size(); ++resultsTaken_)
        out.push_back(exchanges_[resultsTaken_].result);
    return out;
}

const qx::RegisterArea& SimulatedLine::area(const char* name)
{
    return *qx::findArea(QLatin1String(name));
}

QVector<int> SimulatedLine::simulatorValues(const Variable& variable, int station) const
{
    QVector<int> out;
    for (int i = 0; i < variable.count; ++i) {
        const int address = variable.address + i;
        out.append(variable.area->isBit() ? int(simulator_->bit(station, *variable.area, address))
                                          : int(simulator_->word(station, *variable.area, address)));
    }
    return out;
}

} // namespace qxtest
