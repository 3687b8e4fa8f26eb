// qx-sim: a simulated QX series PLC on a pseudo-terminal or a serial device.
// The first line on standard output is the device to connect to; at exit the
// counts of requests, replies and injected faults follow.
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
    qx::sim::Simulator simulator(options.config);
    const qx::tools::LineSettings& line = options.line;
    qx::tools::Status serving = !options.tcp.empty()   ? simulator.openTcp(options.tcp, line)
                                : options.port.empty() ? simulator.openPty(line)
                                                       : simulator.openDevice(options.port, line);
    if (serving)
        serving = simulator.start();
    if (!serving) {
        std::fprintf(stderr, "qx-sim: %s\n", serving.error().c_str());
        return 1;
    }
    std::printf("%s\n", simulator.devicePath().c_str());
    std::fflush(stdout);
    if (options.port.empty() && options.tcp.empty() && (line.parity != 'N' || line.stopBits != 1))
        std::fprintf(stderr, "qx-sim: note: a pseudo-terminal keeps no parity or stop bits; here they only make "
                             "a character %d bits long\n", line.characterBits());
    std::fprintf(stderr, "qx-sim: serving station%s %s on %s at %s; Ctrl-C stops\n",
                 options.config.stations.size() > 1 ? "s" : "", stationList(options.config.stations).c_str(),
                 simulator.devicePath().c_str(), lineText(line, options.config.paced).c_str());

    const timespec tick{0, 200 * 1000 * 1000};
    while (simulator.running()) {
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0)
            break;
    }
    const bool lineFailed = !simulator.running();
    simulator.stop();
    printCounts(simulator.counts());
    if (lineFailed) {
        std::fprintf(stderr, "qx-sim: %s\n", simulator.lineError().c_str());
        return 1;
    }
    return 0;
}
