// The runs of the end-to-end comparison (bench/end-to-end.sh): each
// program's exchanges, time and processor time against the paced simulator,
// and the line time the simulator counted for the same frames, read from
// the script's CSV output and reduced to the medians of the rounds.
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
};

// Reads the CSV of bench/end-to-end.sh; false with a one-line reason.
bool readEndToEnd(const std::string& path, std::vector<EndToEndRun>* runs, std::string* error);

// Medians of the rounds, in the order the combinations first appear.
std::vector<EndToEndFigure> summariseEndToEnd(const std::vector<EndToEndRun>& runs);

} // namespace qx::bench

#endif
