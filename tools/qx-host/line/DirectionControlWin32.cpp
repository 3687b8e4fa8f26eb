#include "line/DirectionControl.h"

#include <windows.h>

#include <thread>

namespace qx::host {

namespace {

class WindowsLine : public LineSystem {
public:
    bool setRts(PortHandle port, bool raised, std::string* reason) override
    {
        if (EscapeCommFunction(reinterpret_cast<HANDLE>(port), raised ? SETRTS : CLRRTS))
            return true;
        *reason = (raised ? "SETRTS: error " : "CLRRTS: error ") + std::to_string(GetLastError());
        return false;
    }
    // The communications API's write returns once the bytes are handed to
    // the driver; flushing waits until it has sent them.
    bool drain(PortHandle port) override { return FlushFileBuffers(reinterpret_cast<HANDLE>(port)) != 0; }
    void sleepFor(std::chrono::microseconds time) override { std::this_thread::sleep_for(time); }
};

} // namespace

LineSystem& systemLine()
{
    static WindowsLine line;
    return line;
}

qx::tools::Status enableKernelRs485(int, const std::string& device, const Rs485Settings&, std::string*)
{
    return qx::tools::failure(directionRefusal(device, DirectionControl::Port, "set through the port's DCB on Windows"));
}

} // namespace qx::host
