/*
 * Turns the times the benchmarks report into tables and a closing list of targets met, missed or
 * not measured. CollectingReporter files the repetitions of a case under its name as they are
 * reported, and find gives their median, so printSummary has to come after the benchmarks have
 * run. The print functions look cases up by name, print their tables and hand verdicts to one
 * shared Checks, whose lines end the output. A case that failed or was left out is simply not
 * found, which leaves its target unmeasured rather than missed.
 */
#include "Summary.h"

#include "BenchSupport.h"
#include "Cases.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace qx::bench {

namespace {

// The targets: driver time per exchange against its line time, planning time
// per variable at the largest set against the smallest, multi-station calls
// at the most records against the fewest, and the host console's line
// efficiency at each baud rate. Beside those fixed figures the host console
// is held to the libmodbus masters of the same run, so that the targets hold
// on any machine: its line efficiency to the master keeping the same
// silence's (less a margin for the rounds' scatter), its CPU time per
// exchange to the plain master's.
constexpr double kExchangeShareLimit = 0.001;
// Growth is a ratio of times, 1 when the cost does not depend on the size. Planning compares times
// per variable, so a plan that took quadratic time would show the ratio of the two set sizes
// itself. The limits for exchanges, planning and stations are also written out in the printed
// headings and target texts, which must change with them.
constexpr double kPlanGrowthLimit = 3.0;
constexpr double kStationGrowthLimit = 2.0;
constexpr double kEfficiencyAt9600 = 0.95;
constexpr double kEfficiencyAt115200 = 0.90;
constexpr double kEfficiencyMargin = 0.005;
// The programs' names in bench/end-to-end.sh.
const char* const kHost = "qx-host";
// These are compared as exact text with the program names of the figures. A master under another
// name would leave its comparison not measured, and a host under another name would add no host
// checks.
const char* const kMaster = "master";
const char* const kMasterSilence = "master-silence";

// The benchmarks are registered in different units and GetAdjustedRealTime answers in the run's
// own, so this factor brings them to seconds; 250 in microseconds becomes 0.00025.
double unitSeconds(benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond:
        return 1e-9;
    case benchmark::kMicrosecond:
        return 1e-6;
    case benchmark::kMillisecond:
        return 1e-3;
    case benchmark::kSecond:
        break;
    }
    return 1.0;
}

std::string formatTime(double seconds)
{
    char text[32];
    if (seconds < 1e-6)
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    return text;
}

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

// Collects the verdicts of the four checks for the closing lines.
struct Checks {
    // Starts true and is cleared only by a measured figure that misses, so a run in which nothing
    // was measured also counts as met.
    bool allMet = true;
    std::vector<std::string> lines;

    // The value of ok matters only when measured is true, so callers may pass a comparison made
    // with zeros that stand for missing results.
    void add(const std::string& what, const std::string& figure, bool measured, bool ok)
    {
        char text[256];
        std::snprintf(text, sizeof text, "  %-78s %-18s %s", what.c_str(), figure.c_str(),
                      measured ? verdict(ok) : "not measured");
        lines.push_back(text);
        if (measured && !ok)
            allMet = false;
    }
};

void printExchanges(const CollectingReporter& results, Checks& checks)
{
    std::printf("\nExchanges (ComCommunication + DataCom, correct reply) against the line at %.0f baud,\n"
                "%.0f bits a character and %.1f characters of silence before the request and the reply:\n",
                kBaud, kBitsPerCharacter, kFrameSilenceCharacters);
    std::printf("  %-18s %8s %7s %11s %11s %12s  %s\n", "case", "request", "reply", "line time", "driver",
                "driver/line", "target <= 0.1 %");
    // The worst case alone decides the target. One case without a result makes the whole check not
    // measured, since the missing one might have been the worst.
    double worst = 0;
    bool measured = true;
    for (const ExchangeCase& c : kExchangeCases) {
        const std::optional<Measured> m = results.find(exchangeName(c));
        // The exchange benchmark sets the line time and both byte counts together, so finding the
        // line time also covers the at() calls below, which would throw on a missing counter.
        if (!m || !m->counters.count(kLineMicros)) {
            std::printf("  %-18s not measured\n", c.label);
            measured = false;
            continue;
        }
        const double line = m->counters.at(kLineMicros) * 1e-6;
        // A driver time of 2 us against a line time of 10 ms gives 0.0002, printed as 0.0200 % and
        // within the limit of 0.001.
        const double share = m->seconds / line;
        worst = std::max(worst, share);
        std::printf("  %-18s %6.0f B %5.0f B %11s %11s %10.4f %%  %s\n", c.label, m->counters.at(kRequestBytes),
                    m->counters.at(kReplyBytes), formatTime(line).c_str(), formatTime(m->seconds).c_str(),
                    share * 100, verdict(share <= kExchangeShareLimit));
    }
    char figure[64];
    std::snprintf(figure, sizeof figure, "worst %.4f %%", worst * 100);
    checks.add("driver time per exchange <= 0.1 % of its line time", figure, measured,
               worst <= kExchangeShareLimit);
}

void printPlanning(const CollectingReporter& results, Checks& checks)
{
    std::printf("\nReCreatReadVarList, time per variable (realistic variables, blockSize 125):\n");
    std::printf("  %-10s %16s %8s %26s %8s\n", "variables", "single-station", "blocks", "multi-station, 8 stations",
                "blocks");
    for (const int vars : kPlanSizes) {
        std::printf("  %-10d", vars);
        for (const bool multi : {false, true}) {
            const std::optional<Measured> m = results.find(planName(multi, vars));
            if (m)
                std::printf(" %*s %8.0f", multi ? 26 : 16, formatTime(m->seconds / vars).c_str(),
                            m->counters.count("blocks") ? m->counters.at("blocks") : 0.0);
            else
                std::printf(" %*s %8s", multi ? 26 : 16, "not measured", "");
        }
        std::printf("\n");
    }
    // The first and last entries stand for the smallest and largest set, so kPlanSizes has to stay
    // in ascending order.
    const int small = kPlanSizes[0];
    const int large = kPlanSizes[std::size(kPlanSizes) - 1];
    for (const bool multi : {false, true}) {
        const std::optional<Measured> a = results.find(planName(multi, small));
        const std::optional<Measured> b = results.find(planName(multi, large));
        // If 100 variables took 50 us and 10000 took 10 ms, that would be 0.5 us against 1 us a
        // variable, a growth of 2. When either size is missing the growth stays 0 and the check is
        // passed on as not measured.
        const double growth = a && b ? (b->seconds / large) / (a->seconds / small) : 0;
        char what[96];
        char figure[64];
        std::snprintf(what, sizeof what, "planning per variable, %d / %d variables%s <= 3", large, small,
                      multi ? " (multi-station)" : "");
        std::snprintf(figure, sizeof figure, "%.2f", growth);
        checks.add(what, figure, a && b, growth <= kPlanGrowthLimit);
    }
    if (const std::optional<Measured> once = results.find(onceName()))
        std::printf("  AddListOnceReadVar of one word behind %d waiting pieces: %s\n", kOnceListLength,
                    formatTime(once->seconds).c_str());
}

void printStationValues(const CollectingReporter& results, Checks& checks)
{
    std::printf("\nMulti-station values against the StationValueList's length:\n");
    std::printf("  %-28s", "call");
    for (const int records : kRecordCounts)
        std::printf(" %10d rec", records);
    std::printf(" %10s  %s\n", "growth", "target <= 2");
    double worst = 0;
    bool measured = true;
    for (const StationCase which : {StationCase::GetWords, StationCase::GetBits, StationCase::Decode}) {
        const std::string label = stationName(which, 0);
        std::printf("  %-28s", label.substr(0, label.find(" multi-station")).c_str());
        for (const int records : kRecordCounts) {
            const std::optional<Measured> m = results.find(stationName(which, records));
            std::printf(" %14s", m ? formatTime(m->seconds).c_str() : "not measured");
        }
        // Growth compares the whole call at the last record count with that at the first, so
        // kRecordCounts must ascend. The calls handle the same number of values at both ends, so a
        // rise points to the length of the list; 300 ns against 200 ns is 1.50.
        const std::optional<Measured> a = results.find(stationName(which, kRecordCounts[0]));
        const std::optional<Measured> b = results.find(stationName(which, kRecordCounts[std::size(kRecordCounts) - 1]));
        if (!a || !b) {
            measured = false;
            std::printf("\n");
            continue;
        }
        const double growth = b->seconds / a->seconds;
        worst = std::max(worst, growth);
        std::printf(" %10.2f  %s\n", growth, verdict(growth <= kStationGrowthLimit));
    }
    char what[96];
    char figure[64];
    std::snprintf(what, sizeof what, "multi-station calls, %d / %d records <= 2",
                  kRecordCounts[std::size(kRecordCounts) - 1], kRecordCounts[0]);
    std::snprintf(figure, sizeof figure, "worst %.2f", worst);
    checks.add(what, figure, measured, worst <= kStationGrowthLimit);
}

void printCrc(const CollectingReporter& results)
{
    // 256 bytes in 512 ns are 500 MB/s, with a megabyte of 1e6 bytes. The rate has no target, so
    // no Checks is passed in.
    if (const std::optional<Measured> m = results.find(crcName()))
        std::printf("\nmodbusCrc16 over 256 bytes: %s (%.0f MB/s)\n", formatTime(m->seconds).c_str(),
                    256.0 / m->seconds / 1e6);
}

// The line efficiency each baud rate is held to.
double efficiencyTarget(int baud) { return baud <= 19200 ? kEfficiencyAt9600 : kEfficiencyAt115200; }

// The pointer is into figures and holds only while that vector is left as it is. Null means that
// there is no figure for the program at this baud rate and list.
const EndToEndFigure* findFigure(const std::vector<EndToEndFigure>& figures, const std::string& program, int baud,
                                 const std::string& list)
{
    for (const EndToEndFigure& f : figures) {
        if (f.program == program && f.baud == baud && f.list == list)
            return &f;
    }
    return nullptr;
}

// How late the machine ends a wait on the clock and on a pseudo-terminal's
// bytes (qx-timer-probe, on the programs' cores): the lateness each
// program's waits add to every exchange.
void printProbes(const std::vector<WakeProbe>& probes)
{
    if (probes.empty())
        return;
    std::printf("\nWake-up lateness on the end-to-end programs' cores (qx-timer-probe):\n");
    std::printf("  %-30s %7s %12s %12s %12s\n", "wait", "waits", "median late", "90 % late", "CPU a wait");
    for (const WakeProbe& p : probes)
        std::printf("  %-30s %7d %9.1f us %9.1f us %9.1f us\n", p.name.c_str(), p.waits, p.medianSeconds * 1e6,
                    p.p90Seconds * 1e6, p.cpuSecondsPerWait * 1e6);
}

void printFigures(const std::vector<EndToEndFigure>& figures)
{
    std::printf("\nEnd to end against qx-sim --paced (medians of the rounds):\n");
    std::printf("  %-7s %-9s %-16s %7s %12s %11s %14s %11s\n", "baud", "list", "program", "rounds", "exchanges/s",
                "efficiency", "CPU/exchange", "wake-ups");
    for (const EndToEndFigure& f : figures) {
        // The dash stays for the -1 that marks uncounted wake-ups; a real count of 0 prints as
        // 0.00.
        char wakeUps[32] = "-";
        if (f.wakeUpsPerExchange >= 0)
            std::snprintf(wakeUps, sizeof wakeUps, "%.2f", f.wakeUpsPerExchange);
        std::printf("  %-7d %-9s %-16s %7d %12.1f %11.3f %11.1f us %11s\n", f.baud, f.list.c_str(), f.program.c_str(),
                    f.rounds, f.exchangesPerSecond, f.lineEfficiency, f.cpuPerExchange * 1e6, wakeUps);
    }
}

// qx-host's three targets at one baud rate and list.
void checkHost(const std::vector<EndToEndFigure>& figures, const EndToEndFigure& host, Checks& checks)
{
    char what[128];
    char figure[64];
    const double target = efficiencyTarget(host.baud);
    std::snprintf(what, sizeof what, "qx-host line efficiency, %d baud, %s >= %.2f", host.baud, host.list.c_str(),
                  target);
    std::snprintf(figure, sizeof figure, "%.3f", host.lineEfficiency);
    checks.add(what, figure, true, host.lineEfficiency >= target);
    const EndToEndFigure* silence = findFigure(figures, kMasterSilence, host.baud, host.list);
    std::snprintf(what, sizeof what, "qx-host line efficiency >= silence-keeping master's - %.3f, %d baud, %s",
                  kEfficiencyMargin, host.baud, host.list.c_str());
    // With a master at 0.955 the host passes from 0.950 upwards. Without one, the buffer still
    // holds the text of the check before, which is why an empty string is passed on instead.
    if (silence)
        std::snprintf(figure, sizeof figure, "%.3f / %.3f", host.lineEfficiency, silence->lineEfficiency);
    checks.add(what, silence ? figure : "", silence != nullptr,
               silence && host.lineEfficiency >= silence->lineEfficiency - kEfficiencyMargin);
    const EndToEndFigure* master = findFigure(figures, kMaster, host.baud, host.list);
    std::snprintf(what, sizeof what, "qx-host CPU/exchange <= libmodbus master, %d baud, %s", host.baud,
                  host.list.c_str());
    if (master)
        std::snprintf(figure, sizeof figure, "%.1f / %.1f us", host.cpuPerExchange * 1e6,
                      master->cpuPerExchange * 1e6);
    checks.add(what, master ? figure : "", master != nullptr,
               master && host.cpuPerExchange <= master->cpuPerExchange);
}

// qx-host and the libmodbus master against the paced simulator. The limit of
// a run is the time its frames take on the line at its fastest: each frame's
// characters after a frame gap (3.5 characters, 1.75 ms above 19200 baud),
// as the simulator counts them; the efficiency is that time over the
// measured one. The master as libmodbus sends keeps no silence before its
// requests, so it beats the limit; it also skips the wake-up for that
// silence, and the processor time target compares with it. The master
// keeping the silence loses what qx-host must not lose more of.
void printEndToEnd(const std::optional<std::vector<EndToEndFigure>>& endToEnd, const std::vector<WakeProbe>& probes,
                   Checks& checks)
{
    // No value means that the comparison has no figures, and a single unmeasured line then takes
    // the place of the host's targets.
    if (!endToEnd) {
        checks.add("end to end on the paced simulator", "", false, false);
        return;
    }
    printProbes(probes);
    printFigures(*endToEnd);
    for (const EndToEndFigure& host : *endToEnd) {
        if (host.program == kHost)
            checkHost(*endToEnd, host, checks);
    }
}

} // namespace

CollectingReporter::CollectingReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
{
}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs)
{
    std::vector<Run> shown;
    for (const Run& run : runs) {
        // Google Benchmark reports aggregates such as the mean and the median beside the single
        // repetitions. They are never stored: find works out its own median from the samples, and
        // a mean or deviation among them would distort it.
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median")
                shown.push_back(run);
            continue;
        }
        // This stands before the error test so that a failed case without repetitions is still
        // printed with its message.
        if (run.repetitions <= 1)
            shown.push_back(run);
        if (run.error_occurred)
            continue;
        // The entry is made only once a run has succeeded, so a case whose runs all failed has
        // none and find never meets an empty list of times.
        Samples& samples = samples_[run.run_name.function_name];
        samples.seconds.push_back(run.GetAdjustedRealTime() * unitSeconds(run.time_unit));
        // The counters kept are those of the last good repetition, not a median, while the times
        // accumulate.
        samples.counters.clear();
        for (const auto& counter : run.counters)
            samples.counters[counter.first] = counter.second.value;
    }
    if (!shown.empty())
        ConsoleReporter::ReportRuns(shown);
}

std::optional<Measured> CollectingReporter::find(const std::string& name) const
{
    const auto found = samples_.find(name);
    if (found == samples_.end())
        return std::nullopt;
    std::vector<double> seconds = found->second.seconds;
    std::sort(seconds.begin(), seconds.end());
    const std::size_t middle = seconds.size() / 2;
    Measured m;
    // Times 3, 1, 2 give 2; times 4, 1, 2, 3 give (2 + 3) / 2 = 2.5. The index middle - 1 relies
    // on there being at least one sample.
    m.seconds = seconds.size() % 2 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
    m.counters = found->second.counters;
    return m;
}

bool printSummary(const CollectingReporter& results, const std::optional<std::vector<EndToEndFigure>>& endToEnd,
                  const std::vector<WakeProbe>& probes)
{
    Checks checks;
    // The order of these calls sets the order of the target lines, which are held back until the
    // tables are out so that they stand together at the end.
    printExchanges(results, checks);
    printPlanning(results, checks);
    printStationValues(results, checks);
    printCrc(results);
    printEndToEnd(endToEnd, probes, checks);
    std::printf("\nTargets:\n");
    for (const std::string& line : checks.lines)
        std::printf("%s\n", line.c_str());
    std::printf("%s\n", checks.allMet ? "All measured targets hold." : "A target was missed.");
    return checks.allMet;
}

} // namespace qx::bench
