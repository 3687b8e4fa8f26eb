// qx-timer-probe: how late this machine wakes a program that waits, the one
// figure that sets how much of the line's time the end-to-end programs lose.
// Three waits, each a few hundred times:
//
//   - a 500 us clock_nanosleep with the timer slack a process starts with
//     (50 us), and with the 1 us slack that qx-host and qx-sim set: how late
//     a wait on the clock ends;
//   - a ppoll on a pseudo-terminal woken by a byte that another thread writes:
//     how late a wait on the line's bytes ends.
//
// Each line gives the median and the 90th percentile of the lateness and
// the processor time of the waiting thread per wait (user and system).
//
//   qx-timer-probe [--csv]
//
// --csv prints the figures as the end-to-end CSV's probe rows
// (probe,NAME,waits,medianSeconds,p90Seconds,cpuSecondsPerWait) instead of
// the readable lines.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaits = 400;
constexpr auto kSleep = std::chrono::microseconds(500);

struct Figure {
    std::string name;
    int waits = 0;
    double medianSeconds = 0;
    double p90Seconds = 0;
    double cpuSecondsPerWait = 0;
};

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Figure figureOf(const std::string& name, std::vector<double> lateness, double cpuSeconds)
{
    std::sort(lateness.begin(), lateness.end());
    Figure f;
    f.name = name;
    f.waits = static_cast<int>(lateness.size());
    f.medianSeconds = lateness[lateness.size() / 2];
    f.p90Seconds = lateness[lateness.size() * 9 / 10];
    f.cpuSecondsPerWait = cpuSeconds / static_cast<double>(lateness.size());
    return f;
}

Figure clockSleeps(const std::string& name)
{
    std::vector<double> lateness;
    const timespec wait{0, static_cast<long>(std::chrono::nanoseconds(kSleep).count())};
    const double cpuStart = threadCpuSeconds();
    for (int i = 0; i < kWaits; ++i) {
        const Clock::time_point start = Clock::now();
        clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
        lateness.push_back(std::chrono::duration<double>(Clock::now() - start - kSleep).count());
    }
    return figureOf(name, lateness, threadCpuSeconds() - cpuStart);
}

// One thread writes a byte into the pseudo-terminal's master side every
// 500 us, noting the time just before; this one waits for it on the slave
// side, as qx-host waits for a reply.
bool byteWakes(Figure* out)
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return false;
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    std::atomic<long long> writtenAt{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        prctl(PR_SET_TIMERSLACK, 1000UL);
        for (int i = 0; i < kWaits && !done.load(); ++i) {
            std::this_thread::sleep_for(kSleep);
            writtenAt.store(Clock::now().time_since_epoch().count());
            const char byte = 'x';
            if (write(master, &byte, 1) != 1)
                break;
        }
    });
    std::vector<double> lateness;
    const double cpuStart = threadCpuSeconds();
    while (static_cast<int>(lateness.size()) < kWaits) {
        pollfd readable{slave, POLLIN, 0};
        if (poll(&readable, 1, 1000) <= 0)
            break;
        const long long now = Clock::now().time_since_epoch().count();
        char byte;
        while (read(slave, &byte, 1) == 1) {
        }
        lateness.push_back(std::chrono::duration<double>(Clock::duration(now - writtenAt.load())).count());
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    done = true;
    writer.join();
    close(master);
    close(slave);
    if (lateness.empty())
        return false;
    *out = figureOf("pty byte (1 us slack)", lateness, cpu);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool csv = argc > 1 && std::strcmp(argv[1], "--csv") == 0;
    if (argc > 2 || (argc == 2 && !csv)) {
        std::fprintf(stderr, "qx-timer-probe: the only option is --csv\n");
        return 2;
    }
    std::vector<Figure> figures;
    figures.push_back(clockSleeps("500 us sleep (default slack)"));
    prctl(PR_SET_TIMERSLACK, 1000UL);
    figures.push_back(clockSleeps("500 us sleep (1 us slack)"));
    Figure wake;
    if (!byteWakes(&wake)) {
        std::fprintf(stderr, "qx-timer-probe: no pseudo-terminal to wait on: %s\n", std::strerror(errno));
        return 1;
    }
    figures.push_back(wake);
    for (const Figure& f : figures) {
        if (csv)
            std::printf("probe,%s,%d,%.9f,%.9f,%.9f\n", f.name.c_str(), f.waits, f.medianSeconds, f.p90Seconds,
                        f.cpuSecondsPerWait);
        else
            std::printf("%-28s late %6.1f us (median), %6.1f us (90 %%), %5.1f us CPU a wait\n", f.name.c_str(),
                        f.medianSeconds * 1e6, f.p90Seconds * 1e6, f.cpuSecondsPerWait * 1e6);
    }
    return 0;
}
