// qx-sim: a simulated QX series PLC on a pseudo-terminal or a serial device.
// The first line on standard output is the device to connect to; at exit the
// counts of requests, replies and injected faults follow.
#include "tools/qx-sim/ConfigCheck.h"
#include "tools/qx-sim/DailyExtras.h"
#include "tools/qx-sim/SimOptions.h"
#include "tools/qx-sim/Simulator.h"

#include <csignal>
#include <cstdio>
#include <ctime>

namespace {

void printCounts(const qx::sim::FaultCounts& c)
{
    const auto n = [](std::uint64_t value) { return std::to_string(value); };
    std::string injected;
    for (const qx::tools::FaultName& name : qx::tools::kFaultNames)
        injected += (injected.empty() ? "" : ", ") + std::string(name.label) + " " + n(c.injected(name.kind));
    std::printf("qx-sim: requests %s, replies %s, bad frames %s, other stations %s; injected: %s; line time %.6f s\n",
                n(c.requests).c_str(), n(c.replies).c_str(), n(c.badFrames).c_str(), n(c.otherStation).c_str(),
                injected.c_str(), static_cast<double>(c.lineTimeNs) / 1e9);
    std::fflush(stdout);
}

std::string stationList(const std::vector<int>& stations)
{
    std::string text;
    for (int station : stations)
        text += (text.empty() ? "" : ",") + std::to_string(station);
    return text;
}

std::string lineText(const qx::tools::LineSettings& line, bool paced)
{
    return line.text() + (paced ? ", paced" : "");
}

} // namespace

int main(int argc, char** argv)
{
    qx::tools::Result<qx::sim::SimOptions> parsed = qx::sim::parseSimOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "qx-sim: %s\n", parsed.error().c_str());
        return 2;
    }
    qx::sim::SimOptions options = std::move(parsed).value();
    if (options.help) {
        std::fputs(qx::sim::simUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("qx-sim %s\n", QX_SIM_VERSION);
        return 0;
    }

    // SIGINT and SIGTERM are taken by sigtimedwait below; blocked before the
    // serving thread starts, so that it inherits the mask and never sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A reader that took the first line and left must not cut the exit short.
    std::signal(SIGPIPE, SIG_IGN);

    if (options.trace) {
        options.config.trace = [](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        };
    }
    // A line the simulator cannot keep is a bad option, as a bad port is.
    if (const qx::tools::Status keepable = qx::sim::checkLine(options.line); !keepable) {
        std::fprintf(stderr, "qx-sim: %s\n", keepable.error().c_str());
        return 2;
    }
    qx::sim::Simulator simulator(options.config);
    const qx::tools::LineSettings& line = options.line;
    qx::tools::Status serving = !options.tcp.empty()   ? simulator.openTcp(options.tcp, line)
                                : options.port.empty() ? simulator.openPty(line)
                                                       : simulator.openDevice(options.port, line);
    if (serving)
        serving = simulator.start();
    if (!serving) {
        std::fprintf(stderr, "qx-sim: %s\n", serving.error().c_str());
        // A port that cannot be served is bad input, as in qx-host.
        return options.port.empty() ? 1 : 2;
    }
    if (!options.link.empty()) {
        if (const qx::tools::Status linked = qx::sim::linkDevice(options.link, simulator.devicePath()); !linked) {
            simulator.stop();
            std::fprintf(stderr, "qx-sim: %s\n", linked.error().c_str());
            return 2;
        }
    }
    std::printf("%s\n", simulator.devicePath().c_str());
    std::fflush(stdout);
    if (options.port.empty() && options.tcp.empty() && (line.parity != 'N' || line.stopBits != 1))
        std::fprintf(stderr, "qx-sim: note: a pseudo-terminal keeps no parity or stop bits; here they only make "
                             "a character %d bits long\n", line.characterBits());
    std::fprintf(stderr, "qx-sim: serving station%s %s on %s at %s; Ctrl-C stops\n",
                 options.config.stations.size() > 1 ? "s" : "", stationList(options.config.stations).c_str(),
                 simulator.devicePath().c_str(), lineText(line, options.config.paced).c_str());

    const timespec tick{0, qx::sim::kRampStepMs * 1000 * 1000};
    for (std::uint64_t step = 0; simulator.running(); ++step) {
        if (options.ramp)
            qx::sim::stepRamp(simulator, options.config.stations, step);
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0)
            break;
    }
    const bool lineFailed = !simulator.running();
    simulator.stop();
    if (!options.link.empty())
        qx::sim::unlinkDevice(options.link, simulator.devicePath());
    printCounts(simulator.counts());
    if (lineFailed) {
        std::fprintf(stderr, "qx-sim: %s\n", simulator.lineError().c_str());
        return 1;
    }
    return 0;
}
