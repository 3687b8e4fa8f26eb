// qx-modbus-master: a plain libmodbus RTU master that sends the read
// requests qx-host would send for a variables file, one by one, for a while,
// and prints how many exchanges per second it made. The yardstick of the
// end-to-end comparison: the requests are the driver's own read plan, so
// both programs put the same frames on the line.
//
//   qx-modbus-master --port DEV [--baud N] [--parity N|E|O] [--stop-bits N]
//                    [--vars FILE] [--block-size N] [--station N]
//                    [--duration S] [--silence] [--json]
//
// libmodbus sends each request as soon as the last reply is in. --silence
// keeps the line quiet for 3.5 characters (1.75 ms above 19200 baud) before
// each request first, as RTU framing asks and as qx-host does, for a
// like-for-like comparison. The report gives the processor time (user and
// system) and the wake-ups of the polling beside its exchanges.
#include "Tovrena_QX_Series.h"
#include "modbus/LineTime.h"
#include "planning/ReadPlan.h"
#include "registers/RegisterArea.h"

#include <modbus.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string port;
    int baud = 115200;
    char parity = 'E';
    int stopBits = 1;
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

Usage processUsage()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return Usage{seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw};
}

int usage(const std::string& message)
{
    std::fprintf(stderr, "qx-modbus-master: %s\n", message.c_str());
    return 2;
}

bool wholeNumber(const char* text, long low, long high, int* out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// Parses the arguments; an empty result means success, else the message.
std::string parseOptions(int argc, char** argv, Options* out)
{
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--json" || flag == "--silence") {
            (flag == "--json" ? out->json : out->silence) = true;
            continue;
        }
        if (i + 1 >= argc)
            return flag + ": needs a value (see the comment at the top of modbus-master.cpp)";
        const char* value = argv[++i];
        bool ok = true;
        if (flag == "--port")
            out->port = value;
        else if (flag == "--vars")
            out->vars = value;
        else if (flag == "--baud")
            ok = wholeNumber(value, 50, 4000000, &out->baud);
        else if (flag == "--stop-bits")
            ok = wholeNumber(value, 1, 2, &out->stopBits);
        else if (flag == "--block-size")
            ok = wholeNumber(value, 1, 123, &out->blockSize);
        else if (flag == "--station")
            ok = wholeNumber(value, 1, 247, &out->station);
        else if (flag == "--parity") {
            ok = std::strlen(value) == 1 && std::strchr("NEO", value[0]) != nullptr;
            out->parity = value[0];
        }
        else if (flag == "--duration") {
            char* end = nullptr;
            out->durationSeconds = std::strtod(value, &end);
            ok = end != value && *end == '\0' && out->durationSeconds > 0 && out->durationSeconds <= 3600;
        } else
            return flag + ": unknown option";
        if (!ok)
            return flag + " '" + value + "': out of range or not a number";
    }
    if (out->port.empty())
        return "give the serial device with --port DEV";
    if (out->vars.empty())
        return "give the variables file with --vars FILE (lines of area,address,count)";
    return {};
}

// The variables file qx-host reads: area,address,count[,station] lines,
// '#' starting a comment. Stations are not read: every variable goes to
// --station, as in qx-host without --multi-station.
std::string readVariables(const std::string& path, QList<AddrInfo>* out)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return path + ": cannot be read";
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char(','));
        AddrInfo var;
        bool addressOk = false;
        bool countOk = false;
        if (fields.size() >= 3) {
            var.areaName = fields.at(0).trimmed();
            var.startAddress = fields.at(1).trimmed().toInt(&addressOk, 10);
            var.count = fields.at(2).trimmed().toInt(&countOk, 10);
        }
        if (!addressOk || !countOk || !qx::findArea(var.areaName))
            return path + ":" + std::to_string(lineNumber) + ": give area,address,count with an area of the table";
        out->append(var);
    }
    return {};
}

// One read request for one planned block; false when no good reply came.
bool readBlock(modbus_t* ctx, const VarInfo& block, std::vector<std::uint16_t>& words, std::vector<std::uint8_t>& bits)
{
    const qx::RegisterArea* area = qx::findArea(block.areaName);
    const int address = area->modbusBase + block.startAddress;
    if (area->isBit()) {
        bits.resize(static_cast<std::size_t>(8 * block.count));
        return modbus_read_bits(ctx, address, 8 * block.count, bits.data()) == 8 * block.count;
    }
    words.resize(static_cast<std::size_t>(block.count));
    return modbus_read_registers(ctx, address, block.count, words.data()) == block.count;
}

// The silence before each request, as the line's character format gives it.
Clock::duration frameSilence(const Options& options)
{
    const auto character = qx::rtuCharacterTime(qx::rtuCharacterBits(options.parity, options.stopBits), options.baud);
    return std::chrono::duration_cast<Clock::duration>(qx::rtuFrameGap(options.baud, character));
}

Tally poll(modbus_t* ctx, const QList<VarInfo>& blocks, const Options& options)
{
    Tally tally;
    std::vector<std::uint16_t> words;
    std::vector<std::uint8_t> bits;
    const Clock::duration silence = options.silence ? frameSilence(options) : Clock::duration::zero();
    const Usage usageStart = processUsage();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(options.durationSeconds));
    Clock::time_point quietSince = start;
    for (int next = 0; Clock::now() < end; next = (next + 1) % blocks.size()) {
        if (options.silence)
            std::this_thread::sleep_until(quietSince + silence);
        ++tally.exchanges;
        if (!readBlock(ctx, blocks.at(next), words, bits))
            ++tally.failures;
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
    if (options.json)
        std::printf("{\"exchanges\": %lld, \"failures\": %lld, \"readBlocks\": %d, \"elapsedSeconds\": %.6f, "
                    "\"cpuSeconds\": %.6f, \"wakeUps\": %lld, \"exchangesPerSecond\": %.3f}\n",
                    tally.exchanges, tally.failures, blocks, tally.seconds, tally.cpuSeconds, tally.wakeUps, perSecond);
    else
        std::printf("%lld exchanges (%lld failed) over %d read blocks in %.3f s: %.1f exchanges/s\n",
                    tally.exchanges, tally.failures, blocks, tally.seconds, perSecond);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::string bad = parseOptions(argc, argv, &options);
    if (!bad.empty())
        return usage(bad);
    QList<AddrInfo> vars;
    const std::string unread = readVariables(options.vars, &vars);
    if (!unread.empty())
        return usage(unread);
    qx::PlanSettings settings;
    settings.blockSize = options.blockSize;
    settings.defaultStation = options.station;
    const QList<VarInfo> blocks = qx::planReadBlocks(vars, settings);
    if (blocks.isEmpty())
        return usage(options.vars + ": no variable to poll");

    modbus_t* ctx = modbus_new_rtu(options.port.c_str(), options.baud, options.parity, 8, options.stopBits);
    if (!ctx)
        return usage(options.port + ": " + modbus_strerror(errno));
    modbus_set_slave(ctx, options.station);
    modbus_set_response_timeout(ctx, 0, 500000);
    if (modbus_connect(ctx) != 0) {
        const std::string message = options.port + ": cannot be opened: " + modbus_strerror(errno);
        modbus_free(ctx);
        return usage(message);
    }
    const Tally tally = poll(ctx, blocks, options);
    modbus_close(ctx);
    modbus_free(ctx);
    printTally(options, tally, static_cast<int>(blocks.size()));
    return tally.failures == tally.exchanges ? 1 : 0;
}
