/*
 * Turns the command line into an Options value, or into the message of the first thing wrong with
 * it. CLI11 writes numbers and some switches straight into Options and leaves texts in Given,
 * while its validators refuse malformed values. Four passes then convert the texts and judge
 * options against each other: files, line, targets, field. The field pass must come after the line
 * pass, whose device and simulate choice it reads. Nothing is opened here: paths and ports are
 * stored as text for the caller.
 */
#include "app/Options.h"

#include "exchange/Utf8.h"
#include "line/TcpTransport.h"
#include "tools/common/CommandLine.h"
#include "tools/common/TextWrap.h"

#include <QFileInfo>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace qx::host {

namespace {

using qx::tools::failure;
using qx::tools::Result;

// The line breaks are set by hand, because make_description passes this text on as it is; the
// wrapping in make_option_desc reaches the options' texts alone.
const char kDescription[] =
    "Polls a QX series PLC over a Modbus RTU serial line through the driver library\n"
    "(--port DEV), or the built-in simulated PLC on a pseudo-terminal (--simulate).\n"
    "Exit status: 0 when every write landed and every variable was read in its latest try;\n"
    "1 when the line failed, a variable ended stale or never read, or a write or one-shot\n"
    "read was given up; 2 for a bad option, variables file, driver file or port.\n"
    "The reply time-out is the reply's line time plus 250 ms for the PLC to act: many PLCs\n"
    "answer only at the end of a program scan of 100 ms or more, and USB adapters add some.";

// Stored by parseOptions before the parser runs, so a given --interval overwrites it. This keeps 0
// free as a real value, cycles back to back, instead of a mark for "not given".
constexpr int kDefaultIntervalMs = 1000;

// Column where the options' texts start, and the width they wrap at.
constexpr std::size_t kTextColumn = 30;
// With the texts starting at column 30, each help text has 79 - 30 = 49 characters a line.
constexpr std::size_t kLineWidth = 79;

// The usage line before the description, as the console always printed it;
// each option with its value's name and its text on the same line.
class HelpFormatter : public CLI::Formatter {
public:
    // CLI11 pads the names to this width, so it must be the same constant that make_option_desc
    // subtracts; otherwise the wrapped texts run past the width or stop short of it.
    HelpFormatter() { column_width(kTextColumn); }

    // The value's name alone ("--baud <N>", "--read <...> ..." when it
    // repeats): the text beside it says what it takes. CLI11 would append
    // each check's description ("<N>:a line speed from 50 to 4000000"),
    // which pushes the text onto a line of its own.
    std::string make_option_opts(const CLI::Option* option) const override
    {
        // Flags are declared without a value name and end here; going on would put a stray space
        // and nothing else after their names.
        if (option->get_option_text().empty())
            return {};
        // CLI11 gives an option bound to a vector this maximum, so the dots follow from the
        // field's type: a std::vector in Given shows them, a plain string or number doesn't.
        // --scan and --scan-line set their own maximum of 1.
        const bool repeats = option->get_expected_max() == CLI::detail::expected_max_vector_size;
        return " " + option->get_option_text() + (repeats ? " ..." : "");
    }
    // Broken into lines within the help's width: CLI11 indents a line break
    // but makes none.
    std::string make_option_desc(const CLI::Option* option) const override
    {
        return qx::tools::wrapAtSpaces(option->get_description(), kLineWidth - kTextColumn);
    }

    std::string make_usage(const CLI::App*, std::string name) const override
    {
        return "Usage: " + name + " [options]\n";
    }
    std::string make_description(const CLI::App* app) const override { return app->get_description() + "\n"; }
    // The mode is dropped and the groups are drawn as in normal help, so one text serves each way
    // of asking. CLI11's own version also prints positionals, subcommands and a footer; an app
    // that gains one of these must add it here to have it shown.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
    {
        (void)mode;
        return make_usage(app, name) + make_description(app) + make_groups(app, CLI::AppFormatMode::Normal);
    }
};

// Used for the parity letter and for area names. The cast to unsigned char matters for text
// outside ASCII: where char is signed, such UTF-8 bytes are negative, and toupper is undefined for
// them.
std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// One of `names`, as "wants SAY, not 'TEXT'" the common validators word it.
CLI::Validator oneOf(std::vector<std::string> names, std::string say)
{
    // The lambda holds its own copies of the names and the wording, because CLI11 keeps the
    // validator and runs it during the parse, long after this function's arguments are gone. By
    // CLI11's convention an empty string accepts the value and other text is the error.
    return CLI::Validator(
        [names, say](std::string& text) {
            // The comparison is exact, capitals included. An option that takes either case has to
            // list both, as --parity does for its single letters; "None" would be refused there.
            for (const std::string& name : names)
                if (text == name)
                    return std::string();
            return "wants " + say + ", not '" + text + "'";
        },
        say);
}

// The texts of every option as the parser fills them; turned into Options
// once all are read.
struct Given {
    // An empty text means the option was not given, and the passes then leave the default in
    // Options alone. Where an empty value must be told from an absent option, as with --port, they
    // ask app.count() instead.
    std::string port, driver, vars, format, byteOrder, wordOrder, log, logLayout, chart, fromLog, parity, traceFile;
    // 0 stands for "not given"; the validator starts at 0.001, so no accepted value collides with
    // it.
    double timeoutSeconds = 0; // -o, --timeout
    // Negative stands for "no limit given", since 0 is a real limit: with it a single failed
    // exchange is too many. lineOptions hands the value on unchanged, mark included.
    double maxFailed = -1;
    std::vector<std::string> writes, onceReads, reads, simFaults;
    std::string scan, scanLine, rtsPolarity; // the field's options
};

// An option with a value, shown in the help by the value's name.
template <typename Field>
CLI::Option* valueOption(CLI::App& app, const char* name, Field& field, const char* help, const char* valueName)
{
    // The field's type decides how CLI11 converts the value and whether the option repeats. CLI11
    // keeps a reference to the field, so it must outlive the parse. The option is returned for the
    // caller to chain a check() or expected() to it.
    return app.add_option(name, field, help)->option_text(std::string("<") + valueName + ">");
}

// No variable is bound: whether the flag was given is asked later with app.count() and the same
// name. A renamed flag therefore has to be renamed in those calls too, which the compiler can't
// check.
CLI::Option* flag(CLI::App& app, const char* name, const char* help)
{
    return app.add_flag(name)->description(help);
}

// A name its parser takes, as "wants SAY, not 'TEXT'" the common validators word it.
template <typename Value>
CLI::Validator parsedBy(bool (*parse)(const std::string&, Value*), std::string say, std::string name)
{
    // Runs the real parser on a scratch value and keeps just its verdict, so the validator can't
    // drift from what the parser takes. fileOptions parses the same text again to get the value,
    // and may drop the result because of this check.
    return CLI::Validator(
        [parse, say](std::string& text) {
            Value value{};
            return parse(text, &value) ? std::string() : "wants " + say + ", not '" + text + "'";
        },
        std::move(name));
}

// The value formats and byte orders of word variables.
void declareLayouts(CLI::App& app, Options* out, Given* given)
{
    valueOption(app, "--format", given->format,
                "Format of word values without a format column: u16 (default), s16, hex, bin; u32, s32, f32 over two "
                "words; u64, s64, f64 over four; str:N, N characters, two a word, the first in the high byte, or "
                "str-swap:N, the first in the low byte.", "F")
        ->check(parsedBy(&parseValueFormat, std::string("one of ") + formatNames(), "a format"));
    valueOption(app, "--byte-order", given->byteOrder,
                "Bytes of a 32- or 64-bit value on the wire, A the most significant: ABCD (high word first), CDAB "
                "(default: low word first), BADC or DCBA (each word's bytes swapped).", "ORDER")
        ->check(parsedBy(&parseByteOrder, "ABCD, CDAB, BADC or DCBA", "ABCD, CDAB, BADC or DCBA"));
    valueOption(app, "--address-base", out->addressBase,
                "Decimal Modbus addresses in the table from 0 (default) or from 1, as other pollers show them "
                "(holding registers as 40001 and up).", "0|1")
        ->check(qx::tools::wholeNumber(0, 1, "an address base"));
    valueOption(app, "--word-order", given->wordOrder, "The same as --byte-order: lo-hi is CDAB, hi-lo is ABCD.",
                "ORDER")
        ->check(oneOf({"lo-hi", "hi-lo"}, "lo-hi or hi-lo"));
}

// Binds numbers directly to Options and texts to Given. An option that isn't given leaves its
// field untouched, so the values already in *out are the defaults; a default quoted in a help text
// has to be kept equal to them by hand. Ranges are checked per option here, combinations in the
// passes after the parse.
void declare(CLI::App& app, Options* out, Given* given)
{
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_help_flag("-h,--help", "Displays this help.");
    // --help-all, which Qt programs take for their help, prints the same text.
    app.add_flag("--help-all")->group("");
    // No check is attached, since whether a port is needed depends on other options: lineOptions
    // refuses a blank one or one beside --simulate, and parseOptions decides at its end whether
    // its absence matters.
    valueOption(app, "--port", given->port, "Serial device of the PLC; this or --simulate is required.", "DEV");
    flag(app, "--simulate", "Poll the built-in simulated PLC on a pseudo-terminal instead of a port; it keeps a real "
                             "line's time at --baud.");
    flag(app, "--unpaced", "With the simulated PLC: answer at once, as fast as the pseudo-terminal goes, instead of at "
                           "the line's pace.");
    valueOption(app, "-b,--baud", out->line.baud,
                "Line speed, 50 to 4000000 (default 9600); with --simulate, the pace of the line times.", "N")
        ->check(qx::tools::wholeNumber(50, 4000000, "a line speed"));
    valueOption(app, "-P,--parity", given->parity, "N, E or O, or none, even or odd (default N); 8 data bits.", "P")
        ->check(oneOf({"N", "E", "O", "n", "e", "o", "none", "even", "odd"}, "N, E, O, none, even or odd"));
    valueOption(app, "--stop-bits", out->line.stopBits, "1 or 2 (default 1).", "N")->check(qx::tools::wholeNumber(1, 2, "a number of stop bits"));
    valueOption(app, "--timeout-ms", out->line.timeoutMs,
                "Reply time-out, 1 to 60000 (default: the reply's line time plus 250 ms).", "MS")->check(qx::tools::wholeNumber(1, 60000, "a time-out in milliseconds"));
    // Kept apart from --timeout-ms in Given, so that lineOptions can tell which was used, refuse
    // both together and convert the seconds.
    valueOption(app, "-o,--timeout", given->timeoutSeconds, "The reply time-out in seconds, 0.001 to 60, as --timeout-ms.", "S")
        ->check(qx::tools::realNumber(0.001, 60, "a time-out in seconds"));
    valueOption(app, "--driver", given->driver, "Driver library file (default: the one built beside this program).",
                "PATH");
    valueOption(app, "--vars", given->vars,
                "Variables file, lines of area,address,count[,station[,format]]; without it, only what --read, "
                "--once and --write name is polled (with --simulate and none of them, the example).", "FILE");
    // 123 words is the most one write request (function 16) carries.
    valueOption(app, "--block-size", out->poll.blockSize, "Largest request: 1 to 123 words, or bytes of 8 bits (default 32).",
                "N")->check(qx::tools::wholeNumber(1, 123, "a block size"));
    valueOption(app, "--retry-limit", out->poll.retryLimit,
                "Retries of each request after a failed reply before it is given up, 0 to 1000 (default 3).", "N")
        ->check(qx::tools::wholeNumber(0, 1000, "a number of retries"));
    valueOption(app, "-a,--station", out->poll.station, "Station of every variable, 1 to 247; target of writes (default 1).", "N")
        ->check(qx::tools::wholeNumber(1, 247, "a station number"));
    app.add_flag("--multi-station", out->poll.multiStation,
                 "Keep values per station, from the file's station column.");
    valueOption(app, "--write", given->writes, "Write values once the first cycle is polled (repeatable), in FORMAT, else in the format of the "
                "variable polled there, else --format; all words of a value in one request.",
                "AREA:ADDR[:FORMAT]=V[,V...]");
    valueOption(app, "--once", given->onceReads, "Read a variable once (repeatable).", "AREA:ADDR[:COUNT]");
    valueOption(app, "--read", given->reads,
                "Poll a variable as a line of a variables file would (repeatable); with --read, --once or --write "
                "and no --vars, only what they name is polled.", "AREA:ADDR[:COUNT[:FORMAT]]");
    valueOption(app, "--cycles", out->run.cycles,
                "Stop after N polling cycles (up to 1000000000000), once the writes and one-shot reads are done and two more cycles have "
                "read the written values back (default: until Ctrl-C).", "N")
        ->check(qx::tools::wholeNumber(1, 1000000000000LL, "a number of cycles"));
    valueOption(app, "--duration", out->run.durationSeconds, "Stop after S seconds, 0.001 to 10000000.", "S")
        ->check(qx::tools::realNumber(0.001, 1e7, "a number of seconds"));
    valueOption(app, "-l,--interval", out->run.intervalMs,
                "Time from one cycle's start to the next's, 0 to 86400000 (default 1000, so that a console beside a running HMI "
                "leaves it the line; 0: back to back).", "MS")
        ->check(qx::tools::wholeNumber(0, 86400000, "a time in milliseconds"));
    valueOption(app, "--max-failed", given->maxFailed,
                "Exit 1 when more than PCT % (0 to 100) of the run's exchanges failed, even if the last cycle was good.", "PCT")
        ->check(qx::tools::realNumber(0, 100, "a percentage"));
    declareLayouts(app, out, given);
    valueOption(app, "--log", given->log,
                "Append a CSV row per variable per cycle: time, station, area, address, value, status, age_ms, "
                "cause, source.",
                "FILE");
    valueOption(app, "--log-layout", given->logLayout,
                "long (default): a row per variable per cycle, and one per write with its status; wide: a row per "
                "cycle, time and a column per element, as a spreadsheet charts it.", "LAYOUT")
        ->check(oneOf({"long", "wide"}, "long or wide"));
    valueOption(app, "--chart", given->chart, "Write a trend chart of every variable to this HTML page, live during "
                "the run (it reloads itself) and final at its end.", "FILE");
    valueOption(app, "--from-log", given->fromLog, "With --chart: draw the page from a log that --log wrote, opening "
                "no line.", "FILE");
    app.add_flag("--ascii", out->ascii, "The table's trend column in ASCII instead of Unicode blocks.");
    flag(app, "--areas", "Print the areas with their Modbus functions and addresses, and exit.");
    flag(app, "--version", "Print the version and the driver file, and exit.");
    app.add_flag("--trace", out->trace,
                 "Print every request and reply in hex with its meaning, its time since the start, the silence "
                 "before the request and the turnaround to the reply, on standard error.");
    valueOption(app, "--trace-file", given->traceFile, "Write the trace to FILE instead (--trace is then implied).", "FILE");
    app.add_flag("--json", out->json, "Print only a final JSON report on standard output.");
    valueOption(app, "--seed", out->seed, "Seed of the simulated PLC's faults, 0 to 4294967295 (default 1).", "N")
        ->check(qx::tools::wholeNumber(0, 0xFFFFFFFFLL, "a seed"));
    // The joined text is a temporary, alive until the end of this statement; that is enough,
    // because CLI11 copies the description into the option during the call.
    valueOption(app, "--sim-fault", given->simFaults,
                (std::string("With --simulate: the simulated PLC injects a fault with probability P; ")
                 + qx::tools::faultOptionList() + " (repeatable).").c_str(),
                "KIND=P");
}

// The options of a real installation's line: adapter echo, RS-485
// direction, device servers, finding the PLC.
void declareFieldOptions(CLI::App& app, Options* out, Given* given)
{
    app.add_flag("--echo", out->poll.adapterEcho,
                 "The adapter sends each request back before the reply (two-wire RS-485 without echo "
                 "suppression): read the echo, check it, then read the reply.");
    // Zero or one value lets --scan stand alone. What follows it is taken as the range unless it
    // looks like another option. Whether a scan was asked for is read from app.count(), not from
    // the text, which may be empty.
    valueOption(app, "--scan", given->scan,
                "Find the stations: ask each of FIRST-LAST (optional, default 1-247) for one register, with a time-out of the "
                "reply's line time plus 50 ms (or --timeout-ms), and print each that answers; then exit.",
                "FIRST-LAST")->expected(0, 1);
    valueOption(app, "--scan-line", given->scanLine,
                "As --scan, at each common setting in turn (9600, 19200, 38400, 57600, 115200, 4800, 2400, 1200 baud; "
                "parity E, N, O; 1 and 2 stop bits) until a station of FIRST-LAST (optional, default 1-247) answers; "
                "print the setting as options to paste.",
                "FIRST-LAST")->expected(0, 1);
    flag(app, "--list-ports", "Print the serial ports with what the system knows of each (Linux: the "
                              "/dev/serial/by-id names, a USB adapter's vendor and product; Windows: the COM ports' "
                              "names), and exit.");
    flag(app, "--rs485", "Put the serial port into RS-485 mode, its driver switching the direction: the kernel's "
                         "TIOCSRS485 on Linux, RTS_CONTROL_TOGGLE on Windows.");
    flag(app, "--rts-toggle", "Switch RS-485 direction from this program: RTS at the transmit level around each "
                              "request (raise, write, drain, wait --rts-delay-after, drop).");
    valueOption(app, "--rts-delay-before", out->line.rs485.delayBeforeUs,
                "With --rs485 or --rts-toggle: hold the transmit level this long before the first bit, 0 to 1000000 (default 0; "
                "the kernel rounds up to whole ms).", "US")->check(qx::tools::wholeNumber(0, 1000000, "microseconds"));
    valueOption(app, "--rts-delay-after", out->line.rs485.delayAfterUs,
                "With --rs485 or --rts-toggle: hold it this long after the last bit, 0 to 1000000 (default 0).", "US")
        ->check(qx::tools::wholeNumber(0, 1000000, "microseconds"));
    valueOption(app, "--rts-polarity", given->rtsPolarity,
                "With --rts-toggle or --rs485: the RTS level that transmits, high (default) or low.", "high|low")
        ->check(oneOf({"high", "low"}, "high or low"));
    valueOption(app, "--tcp-allowance-ms", out->tcpAllowanceMs,
                "With --port tcp://HOST:PORT (a serial device server, RTU over TCP): added to each reply time-out for "
                "the network, 0 to 60000 (default 100).", "MS")->check(qx::tools::wholeNumber(0, 60000, "milliseconds"));
    flag(app, "--reconnect", "With --port tcp://HOST:PORT: connect again after a dropped connection, counting the "
                             "requests meanwhile as unanswered, instead of ending the run with exit 1.");
}

// RS-485 direction control: one kind, on a serial port, its delays and
// polarity only with it.
qx::tools::Status directionOptions(const CLI::App& app, const Given& given, Options* out)
{
    // Reads out->simulate and out->line.device, so lineOptions must have stored them before.
    Rs485Settings& rs485 = out->line.rs485;
    const bool port = app.count("--rs485") > 0;
    const bool toggle = app.count("--rts-toggle") > 0;
    if (port && toggle)
        return failure("--rs485 and --rts-toggle exclude each other: the port's driver switches the direction, or "
                       "this program does");
    // With both flags refused above, at most one branch applies, and None marks a line whose
    // direction this program leaves alone. The checks below rely on it.
    rs485.control = port ? DirectionControl::Port : toggle ? DirectionControl::RtsToggle : DirectionControl::None;
    // Without --rts-polarity the text is empty and counts as high, the default; the validator
    // admits no third word.
    rs485.transmitOnHigh = given.rtsPolarity != "low";
    // Judged by presence and not by value: "--rts-delay-after 0" alone is refused although 0 is
    // the default, because the user evidently expects direction control that isn't on.
    for (const char* detail : {"--rts-delay-before", "--rts-delay-after", "--rts-polarity"})
        if (rs485.control == DirectionControl::None && app.count(detail) > 0)
            return failure(std::string(detail) + " goes with --rs485 or --rts-toggle");
    // Both modes act on a serial port's own driver or RTS line, which neither a device server's
    // socket nor the simulated PLC's pseudo-terminal offers.
    if (rs485.control != DirectionControl::None && (out->simulate || isTcpAddress(out->line.device)))
        return failure(directionOption(rs485.control) + " goes with a serial port: give --port with the RS-485 "
                       "adapter's device");
    return {};
}

// The field's options that need others to be judged.
qx::tools::Status fieldOptions(const CLI::App& app, const Given& given, Options* out)
{
    // Taken from the count, since a bare --scan brings no text.
    out->scan = app.count("--scan") > 0;
    out->scanLine = app.count("--scan-line") > 0;
    if (out->scan && out->scanLine)
        return failure("--scan and --scan-line exclude each other: --scan-line scans the stations too");
    // Used in the message below. Without either option it reads "--scan-line", which matters
    // little as long as the range then parses.
    const std::string option = out->scan ? "--scan" : "--scan-line";
    // Parsed on every run, scan or not. An ordinary run passes an empty text, so parseScanRange
    // must turn that into a range (the help promises 1-247); if it failed, no run without a scan
    // would get past this point.
    const Result<ScanRange> range = parseScanRange(out->scan ? given.scan : given.scanLine);
    if (!range)
        return failure(option + " " + range.error());
    out->scanRange = range.value();
    if (out->scanLine && out->simulate)
        return failure("--scan-line goes with --port: the simulated PLC's line takes any setting");
    if (const qx::tools::Status direction = directionOptions(app, given, out); !direction)
        return direction;
    // The form of the device text alone tells a device server from a serial port. With --simulate
    // the device is empty, so the server options below are refused there as well.
    const bool server = isTcpAddress(out->line.device);
    out->reconnect = app.count("--reconnect") > 0;
    // Again by presence, so that a network allowance given for a serial port is reported instead
    // of silently having no effect.
    for (const char* serverOption : {"--reconnect", "--tcp-allowance-ms"})
        if (!server && app.count(serverOption) > 0)
            return failure(std::string(serverOption) + " goes with a serial device server: give --port tcp://HOST:PORT");
    if (server) {
        // The parsed address is dropped: this is a check, made early so that a malformed one is
        // reported as a bad option. The device keeps its text form.
        if (const Result<TcpAddress> address = parseTcpAddress(out->line.device); !address)
            return failure(address.error());
        if (out->scanLine)
            return failure("--scan-line goes with a serial port: a device server's own settings set its line's "
                           "speed; use --scan");
        // Copied for a server alone. A serial line keeps the allowance its settings started with,
        // so the 100 ms default of --tcp-allowance-ms can't lengthen its reply time-outs.
        out->line.networkAllowanceMs = out->tcpAllowanceMs;
    }
    return {};
}

// The line and the simulated PLC: which of the two, and whether they fit together.
qx::tools::Status lineOptions(const CLI::App& app, const Given& given, Options* out)
{
    const bool portGiven = app.count("--port") > 0;
    // Stored even when --port is absent, and then empty; the later passes read an empty device as
    // "not a server".
    out->line.device = fromUtf8(given.port);
    // Catches --port "" and --port " ", as a script with an unset variable would pass. An absent
    // --port is no error yet, because --areas, --version and --from-log need none.
    if (portGiven && out->line.device.trimmed().isEmpty())
        return failure("--port '" + given.port + "': give the PLC's serial port, e.g. /dev/ttyUSB0, or --simulate "
                       "instead of --port to poll the simulated PLC");
    const bool simulateGiven = app.count("--simulate") > 0;
    if (simulateGiven && portGiven)
        return failure("--simulate and --port exclude each other: give one");
    // Set before the checks below and before fieldOptions, which read it from Options.
    out->simulate = simulateGiven;
    out->unpaced = app.count("--unpaced") > 0;
    if (out->unpaced && !out->simulate)
        return failure("--unpaced goes with the simulated PLC: give --simulate instead of --port, or give qx-sim no "
                       "--paced");
    // "none", "even" and "odd" by their first letters, as N, E and O.
    if (!given.parity.empty())
        out->line.parity = upper(given.parity).at(0);
    // The seconds are at least 0.001 when given, so the comparison with 0 is a test for presence.
    // Without this refusal the seconds would win over the milliseconds whatever their order on the
    // command line.
    if (given.timeoutSeconds > 0 && app.count("--timeout-ms") > 0)
        return failure("--timeout and --timeout-ms say the same: give one");
    // Rounded up, so that the time-out isn't shorter than asked: 0.0015 s is 1.5 ms and becomes 2.
    // The smallest accepted value, 0.001, gives 1 ms, within the range of --timeout-ms; the
    // largest, 60, gives its 60000.
    if (given.timeoutSeconds > 0)
        out->line.timeoutMs = static_cast<int>(std::ceil(given.timeoutSeconds * 1000.0));
    out->run.maxFailedPercent = given.maxFailed;
    if (!given.simFaults.empty() && !out->simulate)
        return failure("--sim-fault goes with the simulated PLC: give --simulate instead of --port, or give the "
                       "faults to qx-sim");
    return {};
}

// Converts the repeatable options one item at a time, keeping the order of the command line. The
// first bad item ends the pass; what was appended before it is lost with the Options, since
// parseOptions then returns the failure alone.
qx::tools::Status targetOptions(const Given& given, Options* out)
{
    for (const std::string& item : given.simFaults) {
        const Result<SimFaultRate> rate = parseSimFault(item);
        if (!rate)
            return failure(rate.error());
        // A kind named twice is appended twice; nothing is merged or replaced here.
        out->simFaults.append(rate.value());
    }
    for (const std::string& item : given.writes) {
        const Result<TargetText> target = parseWrite(item);
        if (!target)
            return failure(target.error());
        out->writes.append(target.value());
    }
    for (const std::string& item : given.reads) {
        const Result<TargetText> target = parseRead(item);
        if (!target)
            return failure(target.error());
        out->reads.append(target.value());
    }
    for (const std::string& item : given.onceReads) {
        const Result<TargetText> target = parseOnce(item);
        if (!target)
            return failure(target.error());
        out->onceReads.append(target.value());
    }
    return {};
}

// Needs nothing from the other passes. Paths are converted but not looked up, so a missing file
// shows when the caller opens it; an empty path means the option wasn't given.
qx::tools::Status fileOptions(const CLI::App& app, const Given& given, Options* out)
{
    out->driverPath = fromUtf8(given.driver);
    out->varsPath = fromUtf8(given.vars);
    out->logPath = fromUtf8(given.log);
    out->chartPath = fromUtf8(given.chart);
    out->fromLogPath = fromUtf8(given.fromLog);
    // The test is for an empty chart path, so --chart "" beside --from-log is refused too.
    if (app.count("--from-log") > 0 && out->chartPath.isEmpty())
        return failure("--from-log goes with --chart FILE.html, the page to draw");
    out->traceFile = fromUtf8(given.traceFile);
    out->wideLog = given.logLayout == "wide";
    // Or-ed with the parsed flag, so --trace-file alone switches tracing on and --trace alone
    // keeps it on with no file.
    out->trace = out->trace || !out->traceFile.isEmpty();
    // The validators let only known names through.
    if (!given.format.empty())
        (void)parseValueFormat(given.format, &out->format);
    // Both would write the same field, so one would silently lose.
    if (!given.byteOrder.empty() && !given.wordOrder.empty())
        return failure("--byte-order and --word-order say the same: give one");
    // Either spelling goes through the same parser into the same field, so parseByteOrder has to
    // know lo-hi and hi-lo besides the four letter orders: its result is dropped below, and an
    // unknown name would leave the default standing.
    const std::string& order = given.byteOrder.empty() ? given.wordOrder : given.byteOrder;
    if (!order.empty())
        (void)parseByteOrder(order, &out->byteOrder);
    return {};
}

// "AREA:ADDR" into its two texts.
// "AREA:ADDR..." or "AREAADDR..." (V:100, V100, v100) into the area, in
// capitals as the area table names it, and the text after it.
bool splitTarget(const std::string& item, TargetText* out)
{
    // Counts the leading letters, which are the area. "V100" gives 1 and the rest starts at 1;
    // "V:100:4" gives 1 too, but the rest starts at 2, behind the colon, and the address is
    // "100:4" with the count still in it for the caller to take off.
    std::size_t end = 0;
    while (end < item.size() && std::isalpha(static_cast<unsigned char>(item[end])))
        ++end;
    const bool colon = end < item.size() && item[end] == ':';
    const std::size_t rest = colon ? end + 1 : end;
    // Refuses "100", which has no area, and "V" or "V:", which have nothing after it. Whether the
    // area exists and the address is a number isn't judged here.
    if (end == 0 || rest == item.size())
        return false;
    out->area = fromUtf8(upper(item.substr(0, end)));
    out->address = fromUtf8(item.substr(rest)).trimmed();
    return true;
}

// A count of elements, the whole text of it, at least 1.
bool readCount(const QString& text, int* out)
{
    // toInt wants the whole text, so "4x", an empty text and a number too large for an int all
    // clear ok; 0 and negatives fail the comparison. *out is written even then, so a caller may
    // use it only after true.
    bool ok = false;
    *out = text.toInt(&ok, 10);
    return ok && *out >= 1;
}

// ":COUNT[:FORMAT]" after the address of a --once or --read target, into it.
std::string takeCountAndFormat(const std::string& item, const char* option, bool formatAllowed, TargetText* target)
{
    // "10:2:f32" gives the address 10, the count 2 and the format f32. The list has at least one
    // field even for an empty address, so at(0) below is valid.
    const QStringList fields = target->address.split(QLatin1Char(':'));
    target->address = fields.at(0).trimmed();
    // Without a second field the count keeps the value TargetText starts with. An empty one, as in
    // "V:10::f32", is an error and not a default: a format can't be given without a count.
    if (fields.size() >= 2 && !readCount(fields.at(1).trimmed(), &target->count))
        return std::string(option) + " '" + item + "': the count must be at least 1";
    if (fields.size() >= 3 && !formatAllowed)
        return std::string(option) + " '" + item + "': give AREA:ADDR[:COUNT], e.g. V:100:4";
    if (fields.size() >= 3) {
        // The remaining fields are joined again because a format may hold a colon itself:
        // "10:2:str:8" splits into four, and the last two become "str:8".
        const std::string format = utf8(QStringList(fields.mid(2)).join(QStringLiteral(":")).trimmed());
        if (!parseValueFormat(format, &target->format))
            return std::string(option) + " '" + item + "': format '" + format + "': give one of " + formatNames();
        // Tells a format named in the item from the one target.format merely starts with, so the
        // two can be treated differently later.
        target->formatGiven = true;
    }
    // An empty text is success, the opposite of the bool parsers here; parseSpot tests for it.
    return std::string();
}

// A --once or --read target, or "OPTION 'ITEM': give USAGE".
Result<TargetText> parseSpot(const std::string& item, const char* option, const char* usage, bool formatAllowed)
{
    // The common path of --once and --read, which differ in their usage text and in whether a
    // format may follow the count. The area comes off first, then takeCountAndFormat shortens the
    // address that splitTarget left.
    TargetText target;
    if (!splitTarget(item, &target))
        return failure(std::string(option) + " '" + item + "': give " + usage);
    if (const std::string why = takeCountAndFormat(item, option, formatAllowed, &target); !why.empty())
        return failure(why);
    return target;
}

} // namespace

Result<TargetText> parseWrite(const std::string& item)
{
    // The first equals sign parts target from values, so a text value may hold more of them:
    // "V:10:str:4=a=b" writes "a=b".
    const std::size_t equals = item.find('=');
    TargetText target;
    const std::string usage = "--write '" + item + "': give AREA:ADDR[:FORMAT]=V[,V...], e.g. V:100=1,0x20 or "
                              "V:10:f32=3.14";
    // The test for a missing equals sign has to come first: substr(0, npos) would take the whole
    // item as a target, and equals + 1 further down would wrap round to 0.
    if (equals == std::string::npos || !splitTarget(item.substr(0, equals), &target))
        return failure(usage);
    // AREA:ADDR:FORMAT, the format itself perhaps "str:N".
    const int formatAt = target.address.indexOf(QLatin1Char(':'));
    // A write has no count field, so all that follows the first colon is the format. From
    // "V:10:str:4" the address arrives as "10:str:4"; the colon is at 2, the format is "str:4" and
    // the address is cut to "10".
    if (formatAt >= 0) {
        const std::string format = utf8(target.address.mid(formatAt + 1).trimmed());
        if (!parseValueFormat(format, &target.format))
            return failure("--write '" + item + "': format '" + format + "': give one of " + formatNames());
        target.formatGiven = true;
        // Must come after the format is taken, as it cuts that part off the address.
        target.address = target.address.left(formatAt).trimmed();
    }
    const std::string values = item.substr(equals + 1);
    // A text is one value, with its commas and spaces kept: "V:10:str:6=a, b" writes "a, b". Just
    // a format named in the item counts here; without one the values are split at commas.
    if (target.formatGiven && target.format.isText()) {
        target.values << fromUtf8(values);
    } else {
        // "1, 0x20" becomes "1" and "0x20". They stay texts here, since the format that decides
        // how to read them may come from elsewhere.
        for (const QString& value : fromUtf8(values).split(QLatin1Char(',')))
            target.values << value.trimmed();
    }
    // The split keeps empty parts, so this catches "V:100=", "1,,2" and a trailing comma before a
    // shifted row of values could reach the PLC.
    for (const QString& value : target.values)
        if (value.isEmpty())
            return failure(usage);
    // Counts values, not words: "V:10:f32=3.14,2.5" gives 2, although each of them fills two
    // words.
    target.count = target.values.size();
    return target;
}

// A third field is refused: the format of a one-shot read can't be given in the item.
Result<TargetText> parseOnce(const std::string& item)
{
    return parseSpot(item, "--once", "AREA:ADDR[:COUNT], e.g. V:100:4", false);
}

Result<TargetText> parseRead(const std::string& item)
{
    return parseSpot(item, "--read", "AREA:ADDR[:COUNT[:FORMAT]], e.g. V:613:4 or V:10:2:f32", true);
}

Result<SimFaultRate> parseSimFault(const std::string& item)
{
    const std::size_t equals = item.find('=');
    // Without an equals sign this looks up the whole item, which is harmless: the probability is
    // then empty, and the test below refuses it.
    const auto kind = qx::tools::faultByOption(item.substr(0, equals));
    SimFaultRate rate;
    // The separate case for npos is needed because npos + 1 wraps to 0, which would make the whole
    // item the probability.
    const std::string probability = equals == std::string::npos ? std::string() : item.substr(equals + 1);
    const bool number = CLI::detail::lexical_cast(probability, rate.probability);
    // Written as "not within 0 to 1" instead of "below 0 or above 1", so that "nan" is refused as
    // well: each comparison with it is false. The kind is tested first, which makes the
    // dereference below valid.
    if (!kind || !number || !(rate.probability >= 0 && rate.probability <= 1))
        return failure("--sim-fault '" + item + "': give KIND=P with P from 0 to 1 and KIND one of "
                       + qx::tools::faultOptionList());
    rate.fault = *kind;
    return rate;
}

// Also accepts an empty list, for which the program's name falls back to "qx-host"; otherwise the
// first argument is the program's path, and its file name goes into the usage line.
Result<Options> parseOptions(const QStringList& arguments)
{
    Options out;
    // A cycle a second, as other pollers keep, unless told.
    out.run.intervalMs = kDefaultIntervalMs;
    Given given;
    CLI::App app(kDescription, arguments.isEmpty() ? std::string("qx-host")
                                                  : utf8(QFileInfo(arguments.first()).fileName()));
    // From here the parser holds references into out and given, so neither may be moved or
    // replaced before parseCommandLine returns.
    declare(app, &out, &given);
    declareFieldOptions(app, &out, &given);
    // UTF-8 from the arguments as the system gave them (on Windows, UTF-16).
    std::vector<std::string> texts;
    for (const QString& argument : arguments)
        texts.push_back(utf8(argument));
    // Filled in a second loop, once texts is complete: a vector that grows moves its strings, and
    // pointers taken earlier could then dangle.
    std::vector<const char*> argv;
    for (const std::string& item : texts)
        argv.push_back(item.c_str());
    const Result<qx::tools::CommandLine> read =
        qx::tools::parseCommandLine(app, static_cast<int>(argv.size()), argv.data());
    if (!read)
        return failure(read.error());
    // Help returns before the passes, so it is printed even beside options that exclude each
    // other. --help-all is an ordinary flag to CLI11 and has to be looked for by its count.
    if (read.value() == qx::tools::CommandLine::Help || app.count("--help-all") > 0) {
        out.info = InfoRequest::Help;
        out.helpText = app.help();
        return out;
    }
    // One request is kept when several are given: version before areas before ports. The passes
    // below still run, so "--version --simulate --port COM3" fails instead of printing the
    // version.
    if (app.count("--version") > 0)
        out.info = InfoRequest::Version;
    else if (app.count("--areas") > 0)
        out.info = InfoRequest::Areas;
    else if (app.count("--list-ports") > 0)
        out.info = InfoRequest::Ports;
    // When several options are wrong, the user sees the message of the earliest pass, so the order
    // of these calls also decides which one that is.
    if (const qx::tools::Status files = fileOptions(app, given, &out); !files)
        return failure(files.error());
    if (const qx::tools::Status line = lineOptions(app, given, &out); !line)
        return failure(line.error());
    if (const qx::tools::Status targets = targetOptions(given, &out); !targets)
        return failure(targets.error());
    if (const qx::tools::Status field = fieldOptions(app, given, &out); !field)
        return failure(field.error());
    // Values from a simulated PLC look like real ones: it is polled only when named.
    if (out.info == InfoRequest::None && !out.simulate && app.count("--port") == 0 && out.fromLogPath.isEmpty())
        return failure("give --port DEV for the PLC's serial port, e.g. --port /dev/ttyUSB0, or --simulate for the "
                       "built-in simulated PLC");
    // An information request or --from-log arrives here with neither a port nor the simulator, so
    // a caller must look at info and fromLogPath before it opens a line.
    return out;
}

} // namespace qx::host
