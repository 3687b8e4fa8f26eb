/*
 * Runs the simulator inside this process behind the SimulatedPlc interface. Options and variables
 * become one SimConfig, from which the static start() builds an InProcessPlc, opens its
 * pseudo-terminal and sets it serving. The caller then polls devicePath(), and takes counts()
 * after stop() for its report.
 */
#include "app/SimulatedPlc.h"

#include "exchange/Utf8.h"
#include "tools/qx-sim/ConfigCheck.h"
#include "tools/qx-sim/Simulator.h"

#include <set>

namespace qx::host {

namespace {

qx::sim::FaultRates simulatedFaults(const Options& options)
{
    qx::sim::FaultRates rates;
    // A kind given twice keeps its last probability: 0.1 and then 0.3 leaves 0.3.
    for (const SimFaultRate& rate : options.simFaults)
        rates[rate.fault] = rate.probability;
    return rates;
}

class InProcessPlc : public SimulatedPlc {
public:
    explicit InProcessPlc(const qx::sim::SimConfig& config) : simulator_(config) {}

    qx::tools::Status start(const qx::tools::LineSettings& format)
    {
        // When the pseudo-terminal can't be opened, its failure is returned and the simulator is
        // not started.
        const qx::tools::Status opened = simulator_.openPty(format);
        return opened ? simulator_.start() : opened;
    }
    QString devicePath() const override { return fromUtf8(simulator_.devicePath()); }
    void stop() override { simulator_.stop(); }
    SimulatorCounts counts() const override;

private:
    qx::sim::Simulator simulator_;
};

SimulatorCounts InProcessPlc::counts() const
{
    const qx::sim::FaultCounts c = simulator_.counts();
    SimulatorCounts out{c.requests, c.replies, c.badFrames, {}};
    // Every named kind gets an entry, even one whose count is zero.
    for (const qx::tools::FaultName& fault : qx::tools::kFaultNames)
        out.faults[fault.kind] = c.injected(fault.kind);
    return out;
}

} // namespace

// start() does not make this check itself, so callers ask here first.
qx::tools::Status SimulatedPlc::canServe(const Options& options)
{
    const qx::tools::Status served = qx::sim::checkLine(options.line);
    if (served)
        return {};
    return qx::tools::failure("the simulated PLC cannot serve this line: " + served.error());
}

bool SimulatedPlc::available()
{
    return true;
}

qx::tools::Result<std::unique_ptr<SimulatedPlc>> SimulatedPlc::start(const Options& options,
                                                                     const QList<Variable>& variables)
{
    // The set sorts and drops duplicates: --station 2 with variables on 3, 1 and 3 gives 1, 2, 3.
    // Starting from --station keeps it served for --once and --write targets, which are not among
    // the variables.
    std::set<int> stations{options.poll.station};
    for (const Variable& variable : variables)
        stations.insert(variable.station);
    qx::sim::SimConfig config;
    config.stations.assign(stations.begin(), stations.end());
    config.pattern = true;
    config.seed = options.seed;
    config.faults = simulatedFaults(options);
    config.paced = !options.unpaced;
    auto plc = std::make_unique<InProcessPlc>(config);
    if (const qx::tools::Status started = plc->start(options.line); !started)
        return qx::tools::failure("cannot start the simulated PLC: " + started.error());
    return std::unique_ptr<SimulatedPlc>(std::move(plc));
}

} // namespace qx::host
