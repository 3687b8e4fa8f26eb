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
    std::printf("qx-sim: requests %llu, replies %llu, bad frames %llu, other stations %llu; "
                "injected: no reply %llu, bad CRC %llu, truncated %llu, garbage %llu, exception %llu, delay %llu; "
                "line time %.6f s\n",
                static_cast<unsigned long long>(c.requests), static_cast<unsigned long long>(c.replies),
                static_cast<unsigned long long>(c.badFrames), static_cast<unsigned long long>(c.otherStation),
                static_cast<unsigned long long>(c.noReply), static_cast<unsigned long long>(c.badCrc),
                static_cast<unsigned long long>(c.truncated), static_cast<unsigned long long>(c.garbage),
                static_cast<unsigned long long>(c.exception), static_cast<unsigned long long>(c.delay),
                static_cast<double>(c.lineTimeNs) / 1e9);
    std::fflush(stdout);
}

std::string stationList(const std::vector<int>& stations)
{
    std::string text;
    for (int station : stations)
        text += (text.empty() ? "" : ",") + std::to_string(station);
    return text;
}

std::string lineText(const qx::sim::LineFormat& line, bool paced)
{
    return std::to_string(line.baud) + " baud 8" + line.parity + std::to_string(line.stopBits) +
           (paced ? ", paced" : "");
}

} // namespace

int main(int argc, char** argv)
{
    qx::sim::SimOptions options;
    std::string error;
    if (!qx::sim::parseSimOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "qx-sim: %s\n", error.c_str());
        return 2;
    }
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
    const qx::sim::LineFormat& line = options.line;
    const bool opened = options.port.empty()
                            ? simulator.openPty(line, &error)
                            : simulator.openDevice(options.port, line.baud, line.parity, line.stopBits, &error);
    if (!opened || !simulator.start(&error)) {
        std::fprintf(stderr, "qx-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", simulator.devicePath().c_str());
    std::fflush(stdout);
    if (options.port.empty() && (line.parity != 'N' || line.stopBits != 1))
        std::fprintf(stderr, "qx-sim: note: a pseudo-terminal keeps no parity or stop bits; here they only make "
                             "a character %d bits long\n", line.bitsPerCharacter());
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
