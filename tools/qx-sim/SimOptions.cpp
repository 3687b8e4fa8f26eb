#include "tools/qx-sim/SimOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qx::sim {

namespace {

bool parseInt(const std::string& text, long long low, long long high, long long* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

bool parseProbability(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !(parsed >= 0 && parsed <= 1))
        return false;
    *value = parsed;
    return true;
}

bool parseStations(const std::string& text, std::vector<int>* stations)
{
    stations->clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        long long station = 0;
        if (!parseInt(text.substr(start, comma - start), 1, 247, &station))
            return false;
        for (int known : *stations) {
            if (known == station)
                return false;
        }
        stations->push_back(static_cast<int>(station));
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

double FaultRates::*faultOption(const std::string& name)
{
    static const struct { const char* name; double FaultRates::*rate; } kFaults[] = {
        {"--no-reply", &FaultRates::noReply},   {"--bad-crc", &FaultRates::badCrc},
        {"--truncate", &FaultRates::truncated}, {"--garbage", &FaultRates::garbage},
        {"--exception", &FaultRates::exception}, {"--delay", &FaultRates::delay},
    };
    for (const auto& fault : kFaults) {
        if (name == fault.name)
            return fault.rate;
    }
    return nullptr;
}

bool takesValue(const std::string& name)
{
    static const char* const kValued[] = {"--port",     "--baud",     "--parity",   "--stop-bits",    "--station",
                                          "--stations", "--delay-ms", "--seed",     "--turnaround-ms"};
    for (const char* valued : kValued) {
        if (name == valued)
            return true;
    }
    return faultOption(name) != nullptr;
}

bool bad(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

// One option with its value; false with the message for a bad one.
bool apply(const std::string& name, const std::string& value, SimOptions* o, std::string* error)
{
    long long number = 0;
    if (double FaultRates::*rate = faultOption(name)) {
        if (!parseProbability(value, &(o->config.faults.*rate)))
            return bad(error, name + " wants a probability from 0 to 1, not '" + value + "'");
    } else if (name == "--port") {
        if (value.empty())
            return bad(error, "--port wants a device path");
        o->port = value;
    } else if (name == "--baud") {
        if (!parseInt(value, 1, 4000000, &number))
            return bad(error, "--baud wants a rate in bits per second, not '" + value + "'");
        o->line.baud = static_cast<int>(number);
    } else if (name == "--parity") {
        if (value.size() != 1 || !std::strchr("NEOneo", value[0]))
            return bad(error, "--parity wants N, E or O, not '" + value + "'");
        o->line.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    } else if (name == "--stop-bits") {
        if (!parseInt(value, 1, 2, &number))
            return bad(error, "--stop-bits wants 1 or 2, not '" + value + "'");
        o->line.stopBits = static_cast<int>(number);
    } else if (name == "--station") {
        if (!parseInt(value, 1, 247, &number))
            return bad(error, "--station wants a station number from 1 to 247, not '" + value + "'");
        o->config.stations = {static_cast<int>(number)};
    } else if (name == "--stations") {
        if (!parseStations(value, &o->config.stations))
            return bad(error, "--stations wants distinct station numbers from 1 to 247 separated by commas, not '" +
                                  value + "'");
    } else if (name == "--delay-ms") {
        if (!parseInt(value, 0, 60000, &number))
            return bad(error, "--delay-ms wants milliseconds from 0 to 60000, not '" + value + "'");
        o->config.faults.delayMs = static_cast<int>(number);
    } else if (name == "--turnaround-ms") {
        if (!parseInt(value, 0, 60000, &number))
            return bad(error, "--turnaround-ms wants milliseconds from 0 to 60000, not '" + value + "'");
        o->config.turnaroundMs = static_cast<int>(number);
    } else if (name == "--seed") {
        if (!parseInt(value, 0, 4294967295LL, &number))
            return bad(error, "--seed wants a whole number from 0 to 4294967295, not '" + value + "'");
        o->config.seed = static_cast<unsigned>(number);
    }
    return true;
}

} // namespace

const char* simUsage()
{
    return "Usage: qx-sim [options]\n"
           "A simulated QX series PLC: a Modbus RTU slave on a pseudo-terminal, whose path\n"
           "is the first line printed, or on a serial device.\n"
           "\n"
           "  --port DEV          serve this serial device instead of a pseudo-terminal\n"
           "  --baud N            the line's baud rate (default 9600)\n"
           "  --parity N|E|O      its parity (default N)\n"
           "  --stop-bits 1|2     its stop bits (default 1); 8 data bits always. A pseudo-terminal\n"
           "                      keeps no parity or stop bits: there they set the character time\n"
           "  --paced             on a pseudo-terminal, keep a real line's time: a request has\n"
           "                      arrived when its last character would have, the reply starts\n"
           "                      3.5 characters later (1.75 ms above 19200 baud), and its\n"
           "                      characters follow one another a character time apart\n"
           "  --turnaround-ms N   the PLC's time to act before it replies (default 0)\n"
           "  --station N         the station to serve, 1 to 247 (default 1)\n"
           "  --stations A,B,...  several stations on one line, each with its own memory\n"
           "  --pattern           start from a recognisable pattern instead of zeros\n"
           "  --no-reply P        probability of leaving a request unanswered\n"
           "  --bad-crc P         ... of a reply with a corrupted CRC\n"
           "  --truncate P        ... of a reply cut short\n"
           "  --garbage P         ... of garbage bytes after a reply\n"
           "  --exception P       ... of an exception reply (6, busy) instead of serving\n"
           "  --delay P           ... of a late reply\n"
           "  --delay-ms N        how late (default 200)\n"
           "  --seed N            seed of the fault draws (default 1)\n"
           "  --trace             print every frame and what became of it on standard error\n"
           "  -h, --help          this text\n"
           "\n"
           "Stops on Ctrl-C (SIGINT) or SIGTERM and prints how many faults it injected.\n";
}

bool parseSimOptions(int argc, const char* const* argv, SimOptions* options, std::string* error)
{
    *options = SimOptions();
    bool stationGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        const std::size_t equals = name.find('=');
        const bool inlineValue = name.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "-h" || name == "--help") {
            options->help = true;
            continue;
        }
        if (name == "--pattern" && !inlineValue) {
            options->config.pattern = true;
            continue;
        }
        if (name == "--trace" && !inlineValue) {
            options->trace = true;
            continue;
        }
        if (name == "--paced" && !inlineValue) {
            options->config.paced = true;
            continue;
        }
        if (!takesValue(name))
            return bad(error, "unknown option '" + name + "' (see --help)");
        if (!inlineValue) {
            if (i + 1 >= argc)
                return bad(error, name + " needs a value (see --help)");
            value = argv[++i];
        }
        if (name == "--station" || name == "--stations") {
            if (stationGiven)
                return bad(error, "give the stations once, with --station or --stations");
            stationGiven = true;
        }
        if (!apply(name, value, options, error))
            return false;
    }
    if (options->config.paced && !options->port.empty())
        return bad(error, "--paced is for a pseudo-terminal: a serial device keeps the line's time itself");
    return true;
}

} // namespace qx::sim
