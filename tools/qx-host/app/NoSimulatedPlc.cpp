/*
 * Stands in for the simulated PLC where a build has none: available() answers false, and asking to
 * check or start one fails with advice to use --port.
 */
#include "app/SimulatedPlc.h"

namespace qx::host {

namespace {

const char kNoSimulator[] = "this build of qx-host has no simulated PLC: give the PLC's port with --port, e.g. --port COM3";

} // namespace

qx::tools::Status SimulatedPlc::canServe(const Options&)
{
    return qx::tools::failure(kNoSimulator);
}

bool SimulatedPlc::available()
{
    return false;
}

qx::tools::Result<std::unique_ptr<SimulatedPlc>> SimulatedPlc::start(const Options&, const QList<Variable>&)
{
    return qx::tools::failure(kNoSimulator);
}

} // namespace qx::host
