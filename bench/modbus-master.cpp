// qx-modbus-master: a plain libmodbus RTU master that sends the read
// requests qx-host would send for a variables file, one by one, for a while,
// and prints how many exchanges per second it made. The yardstick of the
// end-to-end comparison: the requests are the driver's own read plan, so
// both programs put the same frames on the line.
//
// libmodbus sends each request as soon as the last reply is in. --silence
// keeps the line quiet for 3.5 characters (1.75 ms above 19200 baud) before
// each request first, as RTU framing asks and as qx-host does, for a
// like-for-like comparison. The report gives the processor time (user and
// system) and the wake-ups of the polling beside its exchanges.
#include "Tovrena_QX_Series.h"
#include "planning/ReadPlan.h"
#include "registers/RegisterArea.h"
#include "tools/common/CommandLine.h"
#include "tools/common/LineSettings.h"
#include "tools/common/Result.h"
#include "tools/common/VariablesFile.h"

#include <nlohmann/json.hpp>

#include <modbus.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

// The initial values are the defaults, and masterUsage states them again in its text, so the two
// must be changed together.
struct Options {
    std::string port;
    qx::tools::LineSettings line{115200, 'E', 1};
    std::string vars;
    int blockSize = 32; // as qx-host's default
    int station = 1;
    double durationSeconds = 5;
    bool silence = false;
    bool json = false;
};

struct Tally {
    long long exchanges = 0;
    long long failures = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    long long wakeUps = 0;
};

// The process's processor time (user and system) and the times it slept and
// was woken (voluntary context switches), as qx-host counts them.
struct Usage {
    double cpuSeconds = 0;
    long long wakeUps = 0;
};

// The figures run from the start of the process, so poll takes one reading before and one after
// and keeps the difference. In the conversion, 1 s and 250000 us become 1.25. Switches forced on
// the process while it could have run on are not in ru_nvcsw.
Usage processUsage()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return Usage{seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw};
}

// Returns the exit status 2 so that main can print and leave in one statement; it serves a device
// that cannot be opened as well as bad input. Messages go to stderr, so stdout carries only the
// report or the help.
int usage(const std::string& message)
{
    std::fprintf(stderr, "qx-modbus-master: %s\n", message.c_str());
    return 2;
}

const char* masterUsage()
{
    return "Usage: qx-modbus-master --port DEV --vars FILE [options]\n"
           "A plain libmodbus RTU master that polls the read blocks qx-host plans for a\n"
           "variables file, one request after another, and counts the exchanges a second.\n"
           "\n"
           "  --port DEV          the serial device or pseudo-terminal (required)\n"
           "  --vars FILE         lines of area,address,count (required)\n"
           "  --baud N            the line's baud rate (default 115200)\n"
           "  --parity N|E|O      its parity (default E)\n"
           "  --stop-bits 1|2     its stop bits (default 1)\n"
           "  --block-size N      elements per read block, 1 to 123 (default 32, as qx-host)\n"
           "  --station N         the station polled, 1 to 247 (default 1)\n"
           "  --duration S        seconds of polling, 0.001 to 3600 (default 5)\n"
           "  --silence           keep the line quiet for 3.5 characters before each request\n"
           "  --json              the report as one JSON object\n"
           "  -h, --help          this text\n";
}

// The options, or the one-line message for bad input; help as asked.
qx::tools::Result<Options> parseOptions(int argc, char** argv, bool* help)
{
    Options out;
    // CLI11 writes through references to the bound variables while it parses, so out and parity
    // must live until then. The parity passes through a string because its check works on text;
    // the first letter is taken over afterwards.
    std::string parity(1, out.line.parity);
    CLI::App app("qx-modbus-master");
    app.add_option("--port", out.port)->check(CLI::Validator(
        [](std::string& text) { return text.empty() ? std::string("wants a device path") : std::string(); }, "DEV"));
    app.add_option("--vars", out.vars);
    app.add_option("--baud", out.line.baud)->check(qx::tools::wholeNumber(50, 4000000, "a rate in bits per second"));
    app.add_option("--parity", parity)->check(qx::tools::letterOf("NEO"));
    app.add_option("--stop-bits", out.line.stopBits)->check(qx::tools::wholeNumber(1, 2, "stop bits"));
    app.add_option("--block-size", out.blockSize)->check(qx::tools::wholeNumber(1, 123, "elements"));
    app.add_option("--station", out.station)->check(qx::tools::wholeNumber(1, 247, "a station number"));
    app.add_option("--duration", out.durationSeconds)->check(qx::tools::realNumber(0.001, 3600, "seconds"));
    app.add_flag("--silence", out.silence);
    app.add_flag("--json", out.json);
    const qx::tools::Result<qx::tools::CommandLine> parsed = qx::tools::parseCommandLine(app, argc, argv);
    if (!parsed)
        return qx::tools::Failure{parsed.error()};
    *help = parsed.value() == qx::tools::CommandLine::Help;
    out.line.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parity[0])));
    // Help comes before the tests for required options, which are made here by hand, so that
    // --help alone is enough.
    if (*help)
        return out;
    if (out.port.empty())
        return qx::tools::failure("give the serial device with --port DEV");
    if (out.vars.empty())
        return qx::tools::failure("give the variables file with --vars FILE (lines of area,address,count)");
    return out;
}

// A whole decimal number of a field, or none.
std::optional<int> wholeField(const std::string& field)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(field.c_str(), &end, 10);
    // strtol turns an empty field into 0 and reports overflow through errno, hence both tests and
    // the clearing beforehand. The number must reach the end of the field: 12 gives 12, 12a gives
    // none. The range test matters where long is wider than int.
    if (field.empty() || errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// The variables file qx-host reads: area,address,count[,station] lines.
// Stations are not read: every variable goes to --station, as in qx-host
// without --multi-station.
qx::tools::Result<QList<AddrInfo>> readVariables(const std::string& path)
{
    const qx::tools::Result<std::vector<qx::tools::VariableLine>> lines = qx::tools::readVariablesFile(path);
    if (!lines)
        return qx::tools::Failure{lines.error()};
    QList<AddrInfo> vars;
    for (const qx::tools::VariableLine& line : lines.value()) {
        AddrInfo var;
        // Both stay empty on a line with fewer than three fields, so one test below catches short
        // lines, bad numbers and unknown areas alike. V,10,4 gives start 10 and count 4, while
        // V,10 ends the reading with the file name and line number.
        std::optional<int> address;
        std::optional<int> count;
        if (line.fields.size() >= 3) {
            var.areaName = QString::fromUtf8(line.fields[0].c_str());
            address = wholeField(line.fields[1]);
            count = wholeField(line.fields[2]);
        }
        if (!address || !count || !qx::findArea(var.areaName))
            return qx::tools::failure(path + ":" + std::to_string(line.number) +
                                      ": give area,address,count with an area of the table");
        var.startAddress = *address;
        var.count = *count;
        vars.append(var);
    }
    return vars;
}

// One read request for one planned block; false when no good reply came.
bool readBlock(modbus_t* ctx, const VarInfo& block, std::vector<std::uint16_t>& words, std::vector<std::uint8_t>& bits)
{
    const qx::RegisterArea* area = qx::findArea(block.areaName);
    const int address = area->modbusBase + block.startAddress;
    // A bit block counts in groups of eight, so a count of 4 asks for 32 bits. libmodbus stores
    // one bit in each byte of the destination, which is why bits needs 8 * count elements. Both
    // calls return the number read or -1, so comparing with the number asked for covers errors
    // too.
    if (area->isBit()) {
        bits.resize(static_cast<std::size_t>(8 * block.count));
        return modbus_read_bits(ctx, address, 8 * block.count, bits.data()) == 8 * block.count;
    }
    words.resize(static_cast<std::size_t>(block.count));
    return modbus_read_registers(ctx, address, block.count, words.data()) == block.count;
}

// blocks must not be empty, since the loop takes next modulo its size; main has checked that. The
// requests go round the blocks in order, 0, 1, 2, 0 for three of them, and the two buffers are
// reused from one request to the next.
Tally poll(modbus_t* ctx, const QList<VarInfo>& blocks, const Options& options)
{
    Tally tally;
    std::vector<std::uint16_t> words;
    std::vector<std::uint8_t> bits;
    const Clock::duration silence = options.silence
                                        ? std::chrono::duration_cast<Clock::duration>(options.line.frameSilence())
                                        : Clock::duration::zero();
    // The readings enclose the polling loop, so opening the port and planning the blocks are not
    // charged to it.
    const Usage usageStart = processUsage();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(options.durationSeconds));
    Clock::time_point quietSince = start;
    // The time is tested only between exchanges. One begun just before end is still finished, and
    // tally.seconds therefore takes the time really passed rather than the duration asked for.
    for (int next = 0; Clock::now() < end; next = (next + 1) % blocks.size()) {
        // The wait runs from the end of the last call, so time already spent since then counts
        // towards it. At 9600 baud with 11 bits a character, 3.5 characters are about 4 ms.
        if (options.silence)
            std::this_thread::sleep_until(quietSince + silence);
        ++tally.exchanges;
        if (!readBlock(ctx, blocks.at(next), words, bits))
            ++tally.failures;
        // Also set after a failed read, so a timeout is followed by the same silence as a reply.
        quietSince = Clock::now();
    }
    tally.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage usageEnd = processUsage();
    tally.cpuSeconds = usageEnd.cpuSeconds - usageStart.cpuSeconds;
    tally.wakeUps = usageEnd.wakeUps - usageStart.wakeUps;
    return tally;
}

void printTally(const Options& options, const Tally& tally, int blocks)
{
    const double perSecond = tally.seconds > 0 ? static_cast<double>(tally.exchanges) / tally.seconds : 0;
    if (options.json) {
        const nlohmann::json report = {{"exchanges", tally.exchanges},   {"failures", tally.failures},
                                       {"readBlocks", blocks},           {"elapsedSeconds", tally.seconds},
                                       {"cpuSeconds", tally.cpuSeconds}, {"wakeUps", tally.wakeUps},
                                       {"exchangesPerSecond", perSecond}};
        std::printf("%s\n", report.dump().c_str());
    } else
        std::printf("%lld exchanges (%lld failed) over %d read blocks in %.3f s: %.1f exchanges/s\n",
                    tally.exchanges, tally.failures, blocks, tally.seconds, perSecond);
}

} // namespace

int main(int argc, char** argv)
{
    bool help = false;
    const qx::tools::Result<Options> parsed = parseOptions(argc, argv, &help);
    if (!parsed)
        return usage(parsed.error());
    if (help) {
        std::fputs(masterUsage(), stdout);
        return 0;
    }
    const Options& options = parsed.value();
    const qx::tools::Result<QList<AddrInfo>> vars = readVariables(options.vars);
    if (!vars)
        return usage(vars.error());
    qx::PlanSettings settings;
    settings.blockSize = options.blockSize;
    settings.defaultStation = options.station;
    const QList<VarInfo> blocks = qx::planReadBlocks(vars.value(), settings);
    if (blocks.isEmpty())
        return usage(options.vars + ": no variable to poll");

    const qx::tools::LineSettings& line = options.line;
    // This only prepares the context; modbus_connect opens the device. Data bits are fixed at 8,
    // as RTU needs.
    modbus_t* ctx = modbus_new_rtu(options.port.c_str(), line.baud, line.parity, 8, line.stopBits);
    if (!ctx)
        return usage(options.port + ": " + modbus_strerror(errno));
    modbus_set_slave(ctx, options.station);
    // Half a second for a reply: against a silent station the default 5 s allow about ten
    // exchanges, all failed.
    modbus_set_response_timeout(ctx, 0, 500000);
    if (modbus_connect(ctx) != 0) {
        // The text is made before modbus_free, which could change errno.
        const std::string message = options.port + ": cannot be opened: " + modbus_strerror(errno);
        modbus_free(ctx);
        return usage(message);
    }
    const Tally tally = poll(ctx, blocks, options);
    modbus_close(ctx);
    modbus_free(ctx);
    printTally(options, tally, static_cast<int>(blocks.size()));
    // Status 1 means that no exchange succeeded, which includes none having been made. With some
    // failures among good replies it is still 0, and their number is in the report.
    return tally.failures == tally.exchanges ? 1 : 0;
}
