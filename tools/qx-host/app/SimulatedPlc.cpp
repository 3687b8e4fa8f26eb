#include "app/SimulatedPlc.h"

#include "tools/qx-sim/SerialLine.h"
#include "tools/qx-sim/Simulator.h"

#include <set>

namespace qx::host {

namespace {

qx::sim::FaultRates simulatedFaults(const Options& options)
{
    qx::sim::FaultRates rates;
    for (const SimFaultRate& rate : options.simFaults) {
        switch (rate.fault) {
        case qx::tools::FaultKind::NoReply: rates.noReply = rate.probability; break;
        case qx::tools::FaultKind::BadCrc: rates.badCrc = rate.probability; break;
        case qx::tools::FaultKind::Truncated: rates.truncated = rate.probability; break;
        case qx::tools::FaultKind::Garbage: rates.garbage = rate.probability; break;
        case qx::tools::FaultKind::Exception: rates.exception = rate.probability; break;
        case qx::tools::FaultKind::Delay: rates.delay = rate.probability; break;
        }
    }
    return rates;
}

qx::sim::LineFormat lineFormat(const Options& options)
{
    return qx::sim::LineFormat{options.line.baud, options.line.parity, options.line.stopBits};
}

class InProcessPlc : public SimulatedPlc {
public:
    explicit InProcessPlc(const qx::sim::SimConfig& config) : simulator_(config) {}

    bool start(const qx::sim::LineFormat& format, std::string* reason)
    {
        return simulator_.openPty(format, reason) && simulator_.start(reason);
    }
    QString devicePath() const override { return QString::fromUtf8(simulator_.devicePath().c_str()); }
    void stop() override { simulator_.stop(); }
    SimulatorCounts counts() const override;

private:
    qx::sim::Simulator simulator_;
};

SimulatorCounts InProcessPlc::counts() const
{
    const qx::sim::FaultCounts c = simulator_.counts();
    using qx::tools::FaultKind;
    return SimulatorCounts{c.requests, c.replies, c.badFrames,
                           {{FaultKind::NoReply, c.noReply}, {FaultKind::BadCrc, c.badCrc},
                            {FaultKind::Truncated, c.truncated}, {FaultKind::Garbage, c.garbage},
                            {FaultKind::Exception, c.exception}, {FaultKind::Delay, c.delay}}};
}

} // namespace

qx::tools::Status SimulatedPlc::canServe(const Options& options)
{
    std::string reason;
    if (qx::sim::validFormat(lineFormat(options), &reason))
        return {};
    return qx::tools::failure("the simulated PLC cannot serve this line: " + reason);
}

bool SimulatedPlc::available()
{
    return true;
}

qx::tools::Result<std::unique_ptr<SimulatedPlc>> SimulatedPlc::start(const Options& options,
                                                                     const QList<Variable>& variables)
{
    std::set<int> stations{options.poll.station};
    for (const Variable& variable : variables)
        stations.insert(variable.station);
    qx::sim::SimConfig config;
    config.stations.assign(stations.begin(), stations.end());
    config.pattern = true;
    config.seed = options.seed;
    config.faults = simulatedFaults(options);
    config.paced = !options.unpaced;
    const qx::sim::LineFormat format = lineFormat(options);
    auto plc = std::make_unique<InProcessPlc>(config);
    std::string reason;
    if (!plc->start(format, &reason))
        return qx::tools::failure("cannot start the simulated PLC: " + reason);
    return std::unique_ptr<SimulatedPlc>(std::move(plc));
}

} // namespace qx::host
