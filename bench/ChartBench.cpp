// The chart of a day's log: 30 variables polled once a second for 24 hours
// (2.6 million rows, as --log writes them) read, thinned and written as the
// page, and the page opened in headless Chromium. Each figure is printed
// beside its target; the exit status is 1 when one misses it.
//   qx-chart-bench [--keep DIR]   DIR keeps the log and the page
#include "tools/chart/ChartPage.h"
#include "tools/chart/LogReader.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVariables = 30;
constexpr int kSeconds = 86400;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Word variables of each format and bit variables, drifting, with a glitch
// now and then and a stale stretch an hour.
void writeLog(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::fputs("time,station,area,address,value,status\n", file);
    // A fixed seed gives the same log on every run; the unsigned product below wraps modulo 2^32,
    // as the generator needs.
    unsigned noise = 12345;
    for (int s = 0; s < kSeconds; ++s) {
        char time[40];
        // s * 7 % 1000 moves the milliseconds on by 7 each cycle (.000, .007, .014), so the rows
        // are not exactly a second apart.
        std::snprintf(time, sizeof time, "2026-12-23T%02d:%02d:%02d.%03d+01:00", s / 3600, s / 60 % 60, s % 60,
                      s * 7 % 1000);
        for (int v = 0; v < kVariables; ++v) {
            noise = noise * 1103515245u + 12345u;
            // Seconds 1800 to 1829 of each hour, for the six variables whose number divides by 5.
            const bool stale = s % 3600 >= 1800 && s % 3600 < 1830 && v % 5 == 0;
            // Taken from the upper bits, since the low bits of such a generator repeat after short
            // periods; the result lies in -10 to 10.
            const int wobble = static_cast<int>(noise >> 16) % 21 - 10;
            char value[64];
            const char* area = v < 6 ? "M" : v < 24 ? "V" : "AI";
            // Addresses run M 0 to 40 by 8, V 0 to 34 by 2 and AI 0 to 5, so no two variables
            // share one.
            const int address = v < 6 ? v * 8 : v < 24 ? (v - 6) * 2 : v - 24;
            // Bits flip every v + 3 seconds: 3 s for v = 0, 8 s for v = 5. Words 6 to 15 swing by
            // 1500 around 2000, and about one sample in 50,000 gains 30,000 as the glitch. 16 to
            // 23 are written with decimals, and the rest move in tens around 32,000.
            if (v < 6)
                std::snprintf(value, sizeof value, "%d", (s / (v + 3)) % 2);
            else if (v < 16)
                std::snprintf(value, sizeof value, "%d", 2000 + static_cast<int>(1500 * std::sin(s / 3000.0 + v)) + wobble
                                                            + ((noise >> 8) % 50000 == 0 ? 30000 : 0));
            else if (v < 24)
                std::snprintf(value, sizeof value, "%.9g", 20.0 + 5 * std::sin(s / 7000.0 + v) + wobble / 100.0);
            else
                std::snprintf(value, sizeof value, "%d", 32000 + wobble * 10);
            std::fprintf(file, "%s,1,%s,%d,%s,%s\n", time, area, address, value, stale ? "stale" : "ok");
        }
    }
    std::fclose(file);
}

long peakKilobytes()
{
    // On Linux ru_maxrss is in kilobytes and is a high-water mark, so memory already freed still
    // counts. RUSAGE_SELF leaves child processes such as the browser out.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Chromium's DOM of the page after it loaded, and the time that took.
std::string openInBrowser(const std::string& page, const std::string& profile, double* seconds)
{
    const std::string out = page + ".dom";
    // A profile directory of its own keeps the run off the user's profile. Chromium refuses to
    // start as root with its sandbox on, hence the extra flag in that case.
    std::string command = std::string(QX_CHROMIUM)
                          + " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                            " --disable-component-update --disable-sync --user-data-dir=" + profile
                          + (geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom file://" + page + " > " + out
                          + " 2>/dev/null";
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    *seconds = secondsSince(start);
    // The empty text carries no render time, which main turns into a missed target.
    if (status != 0)
        return "";
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(out.c_str());
    return text.str();
}

bool row(const char* what, double value, const char* unit, double target, bool below = true)
{
    const bool met = below ? value <= target : value >= target;
    std::printf("%-44s %10.2f %-3s target %s %g %-3s %s\n", what, value, unit, below ? "<=" : ">=", target, unit,
                met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = "/tmp/qx-chart-bench-" + std::to_string(getpid());
    const bool keep = argc == 3 && std::strcmp(argv[1], "--keep") == 0;
    if (keep)
        dir = argv[2];
    std::system(("mkdir -p " + dir).c_str());
    const std::string log = dir + "/day.csv", page = dir + "/day.html";
    std::printf("writing a day's log: %d variables, one cycle a second ...\n", kVariables);
    // Runs before the clock starts, so making the log is not part of the read time.
    writeLog(log);

    const Clock::time_point start = Clock::now();
    qx::chart::Chart chart;
    std::string error;
    if (!qx::chart::readLog(log, {}, &chart, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const double read = secondsSince(start);
    const Clock::time_point renderStart = Clock::now();
    const std::string html = qx::chart::renderPage(chart, qx::chart::PageOptions());
    const double render = secondsSince(renderStart);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // page before the browser opens it.
    std::ofstream(page, std::ios::binary) << html;
    std::size_t rows = 0;
    for (const auto& trend : chart.trends)
        rows += trend.rows();

    // &= evaluates row even after a miss, where && would leave the later rows unprinted.
    bool met = true;
    std::printf("rows %zu in %zu trends\n", rows, chart.trends.size());
    met &= row("log read (2.6 million rows)", read, "s", 10);
    met &= row("page thinned and written", render, "s", 5);
    met &= row("page size", static_cast<double>(html.size()) / 1e6, "MB", 30);
    met &= row("qx-host's peak memory", static_cast<double>(peakKilobytes()) / 1024.0, "MiB", 512);
    // Without a browser its two rows are left out, and the exit status rests on the four above.
    if (std::strlen(QX_CHROMIUM) > 0) {
        double seconds = 0;
        const std::string dom = openInBrowser(page, dir + "/profile", &seconds);
        const std::size_t at = dom.find("data-render-ms=\"");
        // 16 is the length of the attribute text searched for, up to and including the opening
        // quote. atof stops at the closing one, so 1830 becomes 1.83 s. Without the attribute, 1e9
        // s is sure to miss.
        const double drawn = at == std::string::npos ? 1e9 : std::atof(dom.c_str() + at + 16) / 1000.0;
        met &= row("charts drawn in the browser (page script)", drawn, "s", 5);
        met &= row("browser start, load, draw and DOM dump", seconds, "s", 10);
    } else {
        std::printf("browser figures not measured: no chromium when this was built\n");
    }
    if (!keep)
        std::system(("rm -rf " + dir).c_str());
    return met ? 0 : 1;
}
