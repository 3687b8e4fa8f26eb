// The simulated PLC qx-host polls when no --port is given: qx-sim's core
// serving a pseudo-terminal from a thread of this process. A build without
// the simulator (Windows, where libmodbus and pseudo-terminals are missing)
// refuses it with a message instead.
#ifndef QX_HOST_SIMULATED_PLC_H
#define QX_HOST_SIMULATED_PLC_H

#include "app/Options.h"
#include "exchange/Variables.h"
#include "report/JsonReport.h"
#include "tools/common/Result.h"

#include <memory>

namespace qx::host {

class SimulatedPlc {
public:
    // Starts a PLC with every station the variables name and the faults of
    // --sim-fault; or a one-line reason when it can't.
    static qx::tools::Result<std::unique_ptr<SimulatedPlc>> start(const Options& options,
                                                                  const QList<Variable>& variables);

    // Whether the simulated PLC can serve the line `options` give; why not
    // (a setting to change, or a build without it).
    static qx::tools::Status canServe(const Options& options);

    // False in a build without the simulator, where start() always refuses.
    static bool available();

    virtual ~SimulatedPlc() = default;
    // The pseudo-terminal to poll.
    virtual QString devicePath() const = 0;
    virtual void stop() = 0;
    // What it saw and injected, for the JSON report.
    virtual SimulatorCounts counts() const = 0;
};

} // namespace qx::host

#endif
