// The end-to-end fixture: the simulated PLC served on a pseudo-terminal in a
// thread of this process, and the host's polling loop on the other end of it,
// through qx-host's serial transport and the driver library loaded as
// qx-host loads it.
#ifndef QX_TESTS_E2E_SIMULATED_LINE_H
#define QX_TESTS_E2E_SIMULATED_LINE_H

#include "exchange/DriverApi.h"
#include "exchange/HostLoop.h"
#include "ledger/Ledger.h"
#include "line/SerialTransport.h"
#include "tools/qx-sim/Simulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace qxtest {

class SimulatedLine : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the simulator on a fresh pseudo-terminal; fails the test when it can't.
    void startSimulator(const qx::sim::SimConfig& config);
    // Connects a new polling loop to the running simulator.
    void connectHost(const qx::host::PollSettings& settings, int timeoutMs = 0);

    // Exchanges until `done` holds, at most `maxExchanges` times.
    bool pollUntil(const std::function<bool()>& done, int maxExchanges = 5000);
    // Polls `cycles` more full cycles of the cyclic read list.
    bool pollCycles(int cycles);
    // Polls until every write piece left the driver and its report came.
    bool pollWrites();
    // Waits, a few seconds at most, for something the simulator does.
    static bool waitFor(const std::function<bool()>& done);
    // The DataCom results since the last call.
    std::vector<int> takeResults();

    static const qx::RegisterArea& area(const char* name);
    // The simulator's memory of `station` under a variable.
    QVector<int> simulatorValues(const qx::host::Variable& variable, int station = 1) const;

    std::unique_ptr<qx::host::DriverLibrary> driver_;
    std::unique_ptr<qx::sim::Simulator> simulator_;
    std::unique_ptr<qx::host::SerialTransport> line_;
    std::unique_ptr<qx::host::Ledger> ledger_;   // observes loop_
    std::unique_ptr<qx::host::HostLoop> loop_;
    std::vector<qx::host::Exchange> exchanges_;  // every exchange, in order
    QList<qx::host::Report> reports_;           // every report, in order
    std::size_t resultsTaken_ = 0;
};

} // namespace qxtest

#endif
