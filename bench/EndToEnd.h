// The runs of the end-to-end comparison (bench/end-to-end.sh): each
// program's exchanges, time, processor time and wake-ups against the paced
// simulator, and the line time the simulator counted for the same frames,
// read from the script's CSV output and reduced to the medians of the
// rounds; and the machine's wake-up lateness that qx-timer-probe measured
// beside them.
#ifndef QX_BENCH_END_TO_END_H
#define QX_BENCH_END_TO_END_H

#include <string>
#include <vector>

namespace qx::bench {

// One program's run.
struct EndToEndRun {
    std::string program; // "qx-host", "master-silence", "master"
    int baud = 0;
    std::string list;    // the variables polled: "one-word", "screen"
    double exchanges = 0;
    double elapsedSeconds = 0;
    double cpuSeconds = 0;
    double lineSeconds = 0; // the physical limit's time for the run's frames
    double wakeUps = -1;    // times the program slept and was woken; -1 when not counted
};

// One of qx-timer-probe's waits: how late it ended and what it cost.
struct WakeProbe {
    std::string name; // e.g. "500 us sleep (1 us slack)"
    int waits = 0;
    double medianSeconds = 0;
    double p90Seconds = 0;
    double cpuSecondsPerWait = 0;
};

// The medians over the rounds of one program at one baud rate and list.
struct EndToEndFigure {
    std::string program;
    int baud = 0;
    std::string list;
    int rounds = 0;
    double exchangesPerSecond = 0;
    double lineEfficiency = 0; // line time / measured time
    double cpuPerExchange = 0; // seconds
    double wakeUpsPerExchange = -1; // -1 when not counted
};

// Reads the CSV of bench/end-to-end.sh, its runs and its probe rows; false
// with a one-line reason.
bool readEndToEnd(const std::string& path, std::vector<EndToEndRun>* runs, std::vector<WakeProbe>* probes,
                  std::string* error);

// Medians of the rounds, in the order the combinations first appear.
std::vector<EndToEndFigure> summariseEndToEnd(const std::vector<EndToEndRun>& runs);

} // namespace qx::bench

#endif
