/*
 * Reads the CSV of the end-to-end comparison and condenses its repeated runs into medians.
 * readEndToEnd uses a line's first field to tell a wake-up probe from a run and stops at the first
 * line that does not parse. summariseEndToEnd then groups the runs by program, baud and list. It
 * divides by a run's exchanges and elapsed time without checking them, so it relies on parseRun
 * having turned zeros away.
 */
#include "EndToEnd.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qx::bench {

namespace {

bool number(const std::string& text, double* out)
{
    char* end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    // The whole text has to be a number: 12x fails at the x, and NaN fails the comparison with 0.
    // *out is written even on failure.
    return !text.empty() && *end == '\0' && *out >= 0;
}

std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    // An empty line yields no fields, which parseRun rejects, so a blank line in the file is an
    // error.
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(field);
    return fields;
}

// "program,baud,list,exchanges,elapsedSeconds,cpuSeconds,lineSeconds[,wakeUps]"
bool parseRun(const std::vector<std::string>& fields, EndToEndRun* run)
{
    if (fields.size() < 7 || fields.size() > 8 || fields[0].empty() || fields[2].empty())
        return false;
    // Seven fields leave wakeUps as the caller had it; the summary takes a negative value as not
    // counted.
    if (fields.size() == 8 && !number(fields[7], &run->wakeUps))
        return false;
    double baud = 0;
    if (!number(fields[1], &baud) || baud < 1 || !number(fields[3], &run->exchanges) || run->exchanges < 1 ||
        !number(fields[4], &run->elapsedSeconds) || run->elapsedSeconds <= 0 || !number(fields[5], &run->cpuSeconds) ||
        !number(fields[6], &run->lineSeconds))
        return false;
    run->program = fields[0];
    run->baud = static_cast<int>(baud);
    run->list = fields[2];
    return true;
}

// "probe,name,waits,medianSeconds,p90Seconds,cpuSecondsPerWait"
bool parseProbe(const std::vector<std::string>& fields, WakeProbe* probe)
{
    double waits = 0;
    if (fields.size() != 6 || fields[1].empty() || !number(fields[2], &waits) || waits < 1 ||
        !number(fields[3], &probe->medianSeconds) || !number(fields[4], &probe->p90Seconds) ||
        !number(fields[5], &probe->cpuSecondsPerWait))
        return false;
    probe->name = fields[1];
    probe->waits = static_cast<int>(waits);
    return true;
}

// Needs at least one value. It sorts its own copy: 3, 1, 2 gives 2, and 1, 2, 3, 10 gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

bool readEndToEnd(const std::string& path, std::vector<EndToEndRun>* runs, std::vector<WakeProbe>* probes,
                  std::string* error)
{
    std::ifstream file(path);
    if (!file) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        // The heading is skipped on the first line only; further down it fails as a run, since its
        // baud field is no number.
        if (number == 1 && line.rfind("program,", 0) == 0)
            continue;
        const std::vector<std::string> fields = fieldsOf(line);
        if (!fields.empty() && fields[0] == "probe") {
            WakeProbe probe;
            if (!parseProbe(fields, &probe)) {
                *error = path + ":" + std::to_string(number) +
                         ": give probe,name,waits,medianSeconds,p90Seconds,cpuSecondsPerWait";
                return false;
            }
            probes->push_back(probe);
            continue;
        }
        EndToEndRun run;
        if (!parseRun(fields, &run)) {
            *error = path + ":" + std::to_string(number) +
                     ": give program,baud,list,exchanges,elapsedSeconds,cpuSeconds,lineSeconds,wakeUps";
            return false;
        }
        runs->push_back(run);
    }
    // Probes alone are not enough. What was appended before a failure stays in the caller's
    // vectors.
    if (runs->empty()) {
        *error = path + ": no runs in it";
        return false;
    }
    return true;
}

std::vector<EndToEndFigure> summariseEndToEnd(const std::vector<EndToEndRun>& runs)
{
    std::vector<EndToEndFigure> figures;
    // Figures come out in the order in which their groups first appear.
    for (const EndToEndRun& first : runs) {
        const auto same = [&first](const EndToEndRun& r) {
            return r.program == first.program && r.baud == first.baud && r.list == first.list;
        };
        const bool known = std::any_of(figures.begin(), figures.end(), [&first](const EndToEndFigure& f) {
            return f.program == first.program && f.baud == first.baud && f.list == first.list;
        });
        if (known)
            continue;
        std::vector<double> rates;
        std::vector<double> efficiencies;
        std::vector<double> cpu;
        std::vector<double> wakeUps;
        for (const EndToEndRun& r : runs) {
            if (!same(r))
                continue;
            rates.push_back(r.exchanges / r.elapsedSeconds);
            // The share of the time in which the line was busy: 8 s out of 10 s give 0.8.
            efficiencies.push_back(r.lineSeconds / r.elapsedSeconds);
            cpu.push_back(r.cpuSeconds / r.exchanges);
            if (r.wakeUps >= 0)
                wakeUps.push_back(r.wakeUps / r.exchanges);
        }
        // Wake-ups only when every round counted them.
        const double wakeUpsPerExchange = wakeUps.size() == rates.size() ? median(wakeUps) : -1;
        // Each median is taken by itself, so the figures of one row can stem from different
        // rounds. The group holds at least first itself, so median gets no empty list.
        figures.push_back(EndToEndFigure{first.program, first.baud, first.list, static_cast<int>(rates.size()),
                                         median(rates), median(efficiencies), median(cpu), wakeUpsPerExchange});
    }
    return figures;
}

} // namespace qx::bench
