/*
 * Turns the arguments of qx-sim into one SimOptions, or into a one-line refusal. parseSimOptions
 * binds CLI11 options to the fields of a local SimOptions and lets the validators judge each value
 * by itself during the parse. Afterwards it converts what was held in side variables, the parity
 * and the stations, and refuses combinations that contradict each other. The usage text is a
 * constant separate from the option declarations, so a changed option has to be changed in both
 * places.
 */
#include "tools/qx-sim/SimOptions.h"

#include "tools/common/CommandLine.h"
#include "tools/common/FaultKind.h"

#include <cctype>
#include <cstdlib>

namespace qx::sim {

namespace {

// "1,5,7": distinct station numbers from 1 to 247.
bool parseStations(const std::string& text, std::vector<int>* stations)
{
    stations->clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For the last field comma is npos, and npos - start is still at least the length left, so
        // substr takes the rest: in "1,5" the second round starts at 2 and takes "5".
        const std::string field = text.substr(start, comma - start);
        char* end = nullptr;
        const long station = std::strtol(field.c_str(), &end, 10);
        // Text after the digits, as in "5x", leaves *end nonzero, while leading spaces pass
        // because strtol skips them, so "1, 5" is good. A number too large for long comes back as
        // LONG_MAX and fails the range, which also makes the later cast to int lossless.
        if (field.empty() || *end != '\0' || station < 1 || station > 247)
            return false;
        // The list cannot grow past 247 entries, so a linear search is enough, and the order typed
        // is kept.
        for (int known : *stations) {
            if (known == station)
                return false;
        }
        stations->push_back(static_cast<int>(station));
        if (comma == std::string::npos)
            return true;
        // After a trailing comma start equals the text's length, which substr still accepts:
        // "1,5," yields an empty last field and is refused.
        start = comma + 1;
    }
}

CLI::Validator stationList()
{
    // CLI11 reads an empty string from a validator as success and any other as the error message.
    // The list parsed here is thrown away; parseSimOptions reads the same text again after the
    // parse.
    return CLI::Validator(
        [](std::string& text) {
            std::vector<int> stations;
            return parseStations(text, &stations)
                       ? std::string()
                       : "wants distinct station numbers from 1 to 247 separated by commas, not '" + text + "'";
        },
        "stations");
}

// What a real line's hardware does (LineQuirks.h).
void addLineQuirkOptions(CLI::App& app, SimOptions* o)
{
    app.add_flag("--echo", o->config.echo);
    // Starting at 1 keeps the 0 that means "no bursts" out of reach, so parseSimOptions can take a
    // value above 0 as the option having been given.
    app.add_option("--usb-latency", o->config.usbLatencyMs)->check(tools::wholeNumber(1, 255, "milliseconds"));
    app.add_flag("--strict-line", o->config.strictLine);
    // parseSimOptions takes an empty address to mean that --tcp was not given, so an empty value
    // is refused rather than ignored. The HOST:PORT form is not examined here.
    app.add_option("--tcp", o->tcp)->check(CLI::Validator(
        [](std::string& text) { return text.empty() ? std::string("wants HOST:PORT or PORT") : std::string(); },
        "ADDR"));
}

// The options, bound to *o; parity and the station list are text until read.
void addOptions(CLI::App& app, SimOptions* o, std::string* parity, std::string* stations, int* station)
{
    const CLI::Validator millis = tools::wholeNumber(0, 60000, "milliseconds");
    app.add_option("--port", o->port)->check(CLI::Validator(
        [](std::string& text) { return text.empty() ? std::string("wants a device path") : std::string(); }, "DEV"));
    app.add_option("--baud", o->line.baud)->check(tools::wholeNumber(1, 4000000, "a rate in bits per second"));
    app.add_option("--parity", *parity)->check(tools::letterOf("NEO"));
    app.add_option("--stop-bits", o->line.stopBits)->check(tools::wholeNumber(1, 2, "stop bits"));
    app.add_flag("--paced", o->config.paced);
    app.add_option("--turnaround-ms", o->config.turnaroundMs)->check(millis);
    // The range leaves out 0, which the caller's variable holds beforehand and which therefore
    // marks the option as not given.
    app.add_option("--station", *station)->check(tools::wholeNumber(1, 247, "a station number"));
    app.add_option("--stations", *stations)->check(stationList());
    app.add_flag("--pattern", o->config.pattern);
    // Indexing the rates by kind returns a reference to the matching field, and CLI11 writes
    // through it during the parse. An entry added to kFaultNames gets its option here, but its
    // usage line must be written by hand.
    for (const tools::FaultName& name : tools::kFaultNames)
        app.add_option(std::string("--") + name.option, o->config.faults[name.kind])
            ->check(tools::realNumber(0, 1, "a probability"));
    app.add_option("--delay-ms", o->config.faults.delayMs)->check(millis);
    // The upper bound is 2^32 - 1, so an accepted seed fits a 32-bit unsigned without wrapping.
    app.add_option("--seed", o->config.seed)->check(tools::wholeNumber(0, 4294967295LL, "a whole number"));
    app.add_flag("--trace", o->trace);
    addLineQuirkOptions(app, o);
}

} // namespace

const char* simUsage()
{
    // Defaults quoted in this text repeat initial values set elsewhere, such as delayMs = 200 in
    // FaultRates and seed = 1 in SimConfig; they have to change together.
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
           "  --echo              send each request back before its reply, as a two-wire\n"
           "                      adapter without echo suppression does\n"
           "  --usb-latency MS    with --paced: pass the reply's bytes on in bursts every MS ms\n"
           "                      (1 to 255), as a USB adapter's latency timer does\n"
           "  --tcp [HOST:]PORT   serve RTU over TCP as a serial device server does, one host\n"
           "                      at a time, on 127.0.0.1 unless HOST is given (port 0: any\n"
           "                      free one); the first line printed is then tcp://HOST:PORT\n"
           "  --strict-line       on a pseudo-terminal: answer well only when the host set this\n"
           "                      speed and these stop bits, else with the bytes a receiver at\n"
           "                      the host's settings would hear\n"
           "  -h, --help          this text\n"
           "\n"
           "Stops on Ctrl-C (SIGINT) or SIGTERM and prints how many faults it injected.\n";
}

tools::Result<SimOptions> parseSimOptions(int argc, const char* const* argv)
{
    SimOptions options;
    std::string parity = "N";
    std::string stations;
    int station = 0;
    CLI::App app("qx-sim");
    // The app keeps references to these locals, so they must stay in place until the parse is
    // over.
    addOptions(app, &options, &parity, &stations, &station);
    const tools::Result<tools::CommandLine> parsed = tools::parseCommandLine(app, argc, argv);
    if (!parsed)
        return tools::Failure{parsed.error()};
    options.help = parsed.value() == tools::CommandLine::Help;
    // count() tells whether an option was typed, whatever its value: "--station 1 --stations 1" is
    // refused although both agree.
    if (app.count("--station") && app.count("--stations"))
        return tools::failure("give the stations once, with --station or --stations");
    // Replaces the default list {1}, which stays when neither option is given.
    if (station != 0)
        options.config.stations = {station};
    // The result needs no check, since the validator has already passed this text through the same
    // function. That function refuses an empty text, so empty here can only mean that the option
    // was not given.
    if (!stations.empty())
        parseStations(stations, &options.config.stations);
    // toupper is undefined for a negative char, hence the cast to unsigned char first.
    options.line.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(parity[0])));
    // From here on, values that are good by themselves are checked against each other. The first
    // conflict found is the one reported.
    if (options.config.usbLatencyMs > 0 && !options.config.paced)
        return tools::failure("--usb-latency goes with --paced: the bursts are a paced line's");
    if (!options.tcp.empty() && !options.port.empty())
        return tools::failure("--tcp and --port exclude each other: give one");
    if (options.config.strictLine && !options.tcp.empty())
        return tools::failure("--strict-line is for a pseudo-terminal: over TCP the host's line settings do not reach "
                              "the server");
    if (options.config.strictLine && !options.port.empty())
        return tools::failure("--strict-line is for a pseudo-terminal: on a serial device a wrong setting garbles "
                              "the line itself");
    // Pacing over TCP is let through; only a serial device is refused. As --usb-latency needs
    // --paced, this also keeps the bursts off a serial device.
    if (options.config.paced && !options.port.empty())
        return tools::failure("--paced is for a pseudo-terminal: a serial device keeps the line's time itself");
    return options;
}

} // namespace qx::sim
