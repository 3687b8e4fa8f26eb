#include "app/SimulatedPlc.h"

namespace qx::host {

QString SimulatedPlc::refusal(const Options&)
{
    return QStringLiteral("this build of qx-host has no simulated PLC: give the PLC's port with --port, "
                          "e.g. --port COM3");
}

bool SimulatedPlc::available()
{
    return false;
}

std::unique_ptr<SimulatedPlc> SimulatedPlc::start(const Options&, const QList<Variable>&, QString* error)
{
    *error = QStringLiteral("this build of qx-host has no simulated PLC: give the PLC's port with --port, "
                            "e.g. --port COM3");
    return nullptr;
}

} // namespace qx::host
