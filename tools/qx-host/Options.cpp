/*
 * Turns the command line into an Options record, checking values on the way. parseOptions()
 * declares the options, has CommandLine split the arguments, answers a help request first, and
 * then runs one function per group of options, stopping at the first that fails; that one's
 * message is what the user sees. The groups run in a fixed order because lineOptions() settles
 * out->simulate, which targetOptions() reads. Numeric options that are absent leave their field
 * alone, so defaults live in the record and not here. After a false return the record may be
 * partly filled and must not be used.
 */
#include "Options.h"

#include "CommandLine.h"

namespace qx::host {

namespace {

// For options that carry a value; those declared without it are flags, read only through isSet().
// The texts are taken as Latin-1, so a UTF-8 character in a help string would come out as several
// wrong ones.
CommandLineOption valueOption(const char* name, const char* help, const char* valueName)
{
    return CommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help), QString::fromLatin1(valueName));
}

// The names declared here must match, letter for letter, the strings the functions below ask for.
// Defaults quoted in the help are text only: the real ones are the initial values of the fields,
// such as blockSize = 32 in PollSettings, so a change to one needs a change to the other.
void declare(CommandLine& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Polls a QX series PLC over a Modbus RTU serial line through the driver library,\n"
        "or a simulated PLC on a pseudo-terminal when no --port is given.\n"
        "Exit status: 0 when every write landed and every variable was read in its latest try;\n"
        "1 when the line failed, a variable ended stale or never read, or a write or one-shot\n"
        "read was given up; 2 for a bad option, variables file, driver file or port.\n"
        "The reply time-out is the reply's line time plus 250 ms for the PLC to act: many PLCs\n"
        "answer only at the end of a program scan of 100 ms or more, and USB adapters add some."));
    parser.addHelpOption();
    parser.addOptions({
        valueOption("port", "Serial device of the PLC (default: simulate one).", "DEV"),
        {QStringLiteral("simulate"), QStringLiteral("Poll the built-in simulated PLC on a pseudo-terminal; it keeps "
                                                    "a real line's time at --baud.")},
        {QStringLiteral("unpaced"), QStringLiteral("With the simulated PLC: answer at once, as fast as the "
                                                   "pseudo-terminal goes, instead of at the line's pace.")},
        valueOption("baud", "Line speed (default 9600); with --simulate, the pace of the line times.", "N"),
        valueOption("parity", "N, E or O (default N); 8 data bits.", "P"),
        valueOption("stop-bits", "1 or 2 (default 1).", "N"),
        valueOption("timeout-ms", "Reply time-out (default: the reply's line time plus 250 ms).", "MS"),
        valueOption("driver", "Driver library file (default: the one built beside this program).", "PATH"),
        valueOption("vars", "Variables file, lines of area,address,count[,station[,format]] (default: the "
                    "example).", "FILE"),
        valueOption("block-size", "Largest request: words, or bytes of 8 bits (default 32).", "N"),
        valueOption("retry-limit", "Retries of each request after a failed reply before it is given up "
                    "(default 3).", "N"),
        valueOption("station", "Station of every variable; target of writes (default 1).", "N"),
        {QStringLiteral("multi-station"), QStringLiteral("Keep values per station, from the file's station column.")},
        valueOption("write", "Write values once the first cycle is polled (repeatable).", "AREA:ADDR=V[,V...]"),
        valueOption("once", "Read a variable once (repeatable).", "AREA:ADDR[:COUNT]"),
        valueOption("cycles", "Stop after N polling cycles, once the writes and one-shot reads are done and two "
                    "more cycles have read the written values back (default: until Ctrl-C).", "N"),
        valueOption("duration", "Stop after S seconds.", "S"),
        valueOption("interval", "Time from one cycle's start to the next's (default 0: back to back).", "MS"),
        valueOption("format", "Format of word values without a format column: u16 (default), s16, hex, bin, "
                    "u32, s32, f32 (the last three over two words).", "F"),
        valueOption("word-order", "Words of a 32-bit value: lo-hi (default: the low word at the lower "
                    "address) or hi-lo.", "ORDER"),
        valueOption("log", "Append a CSV row per variable per cycle: time,station,area,address,value,status.",
                    "FILE"),
        valueOption("chart", "Write a trend chart of every variable to this HTML page, live during the run "
                    "(it reloads itself) and final at its end.", "FILE"),
        valueOption("from-log", "With --chart: draw the page from a log that --log wrote, opening no line.", "FILE"),
        {QStringLiteral("ascii"), QStringLiteral("The table's trend column in ASCII instead of Unicode blocks.")},
        {QStringLiteral("areas"), QStringLiteral("Print the areas with their Modbus functions and addresses, "
                                                 "and exit.")},
        {QStringLiteral("version"), QStringLiteral("Print the version and the driver file, and exit.")},
        {QStringLiteral("trace"), QStringLiteral("Print every request and reply in hex with its meaning.")},
        {QStringLiteral("json"), QStringLiteral("Print only a final JSON report on standard output.")},
        valueOption("seed", "Seed of the simulated PLC's faults (default 1).", "N"),
        valueOption("sim-fault", "With --simulate: the simulated PLC injects a fault with probability P; "
                    "no-reply, bad-crc, truncate, garbage, exception or delay (repeatable).", "KIND=P"),
    });
}

// A whole number option within [low, high]; untouched when absent.
template <typename Number>
bool numberOption(const CommandLine& parser, const char* name, qint64 low, qint64 high, Number* out,
                  QString* error)
{
    const QString key = QString::fromLatin1(name);
    // Returning early keeps what `out` already holds, which is how a default survives.
    if (!parser.isSet(key))
        return true;
    bool ok = false;
    // Parsed in 64 bits and checked against the range before the narrowing cast: 4294967297 for a
    // 32-bit field is refused here, where a cast first would make it 1. The caller's bounds must
    // therefore fit Number. Base 10 also refuses 0x10 and 12x.
    const qint64 value = parser.value(key).toLongLong(&ok, 10);
    if (!ok || value < low || value > high) {
        *error = QStringLiteral("--%1 '%2': give a whole number from %3 to %4")
                     .arg(key, parser.value(key)).arg(low).arg(high);
        return false;
    }
    *out = static_cast<Number>(value);
    return true;
}

// Decides between a real port and the simulated PLC, then reads the line's settings. The simulate
// flag has to be settled before the --unpaced check, which depends on it.
bool lineOptions(const CommandLine& parser, Options* out, QString* error)
{
    out->line.device = parser.value(QStringLiteral("port"));
    // A blank --port is an error and not the same as no --port. Otherwise a script whose port
    // variable is unset would poll the simulated PLC and report its values as if a real one had
    // answered.
    if (parser.isSet(QStringLiteral("port")) && out->line.device.trimmed().isEmpty()) {
        *error = QStringLiteral("--port '%1': give the PLC's serial port, e.g. /dev/ttyUSB0, or leave --port out "
                                "to poll the simulated PLC").arg(out->line.device);
        return false;
    }
    // No device means simulate, so a run without either option polls the simulated PLC.
    out->simulate = parser.isSet(QStringLiteral("simulate")) || out->line.device.isEmpty();
    if (parser.isSet(QStringLiteral("simulate")) && !out->line.device.isEmpty()) {
        *error = QStringLiteral("--simulate and --port exclude each other: give one");
        return false;
    }
    out->unpaced = parser.isSet(QStringLiteral("unpaced"));
    if (out->unpaced && !out->simulate) {
        *error = QStringLiteral("--unpaced goes with the simulated PLC: drop --port, or give qx-sim no --paced");
        return false;
    }
    if (parser.isSet(QStringLiteral("parity"))) {
        // Lower case is accepted too: "e" becomes "E". The message quotes the text as it was
        // typed.
        const QString parity = parser.value(QStringLiteral("parity")).toUpper();
        if (parity != QLatin1String("N") && parity != QLatin1String("E") && parity != QLatin1String("O")) {
            *error = QStringLiteral("--parity '%1': give N, E or O").arg(parser.value(QStringLiteral("parity")));
            return false;
        }
        // The check above leaves exactly one letter, so at(0) exists and fits a char.
        out->line.parity = parity.at(0).toLatin1();
    }
    // The chain stops at the first failure, so a later option can't overwrite its message.
    return numberOption(parser, "baud", 50, 4000000, &out->line.baud, error)
        && numberOption(parser, "stop-bits", 1, 2, &out->line.stopBits, error)
        && numberOption(parser, "timeout-ms", 1, 60000, &out->line.timeoutMs, error);
}

// The limits are those of the protocol and the fields. Stations run from 1 to 247, the Modbus
// addresses of single devices; 0 is broadcast, which gets no reply and so can't be polled. A retry
// limit of 0 is valid, the interval ends at 86400000 ms, which is one day, and the seed covers an
// unsigned 32-bit number.
bool pollOptions(const CommandLine& parser, Options* out, QString* error)
{
    out->poll.multiStation = parser.isSet(QStringLiteral("multi-station"));
    // 123 words is the most one write request (function 16) carries.
    return numberOption(parser, "block-size", 1, 123, &out->poll.blockSize, error)
        && numberOption(parser, "retry-limit", 0, 1000, &out->poll.retryLimit, error)
        && numberOption(parser, "station", 1, 247, &out->poll.station, error)
        && numberOption(parser, "cycles", 1, Q_INT64_C(1000000000000), &out->cycles, error)
        && numberOption(parser, "interval", 0, 86400000, &out->intervalMs, error)
        && numberOption(parser, "seed", 0, 0xFFFFFFFFLL, &out->seed, error);
}

// Collects the repeatable options, each list in the order of the command line. Areas and addresses
// stay plain text here; only their form is checked, not whether the PLC has such an area.
bool targetOptions(const CommandLine& parser, Options* out, QString* error)
{
    for (const QString& text : parser.values(QStringLiteral("sim-fault"))) {
        SimFaultRate rate;
        if (!parseSimFault(text, &rate, error))
            return false;
        out->simFaults.append(rate);
    }
    // Relies on lineOptions() having set out->simulate. It comes after the loop, so a malformed
    // fault is reported before one given with a real port.
    if (!out->simFaults.isEmpty() && !out->simulate) {
        *error = QStringLiteral("--sim-fault goes with the simulated PLC: drop --port, or give the faults to qx-sim");
        return false;
    }
    for (const QString& text : parser.values(QStringLiteral("write"))) {
        // A new record each time round: parseWrite() appends to its values, so a shared one would
        // turn V:1=5 and then V:2=6 into a second write of 5,6.
        TargetText target;
        if (!parseWrite(text, &target, error))
            return false;
        out->writes.append(target);
    }
    for (const QString& text : parser.values(QStringLiteral("once"))) {
        TargetText target;
        if (!parseOnce(text, &target, error))
            return false;
        out->onceReads.append(target);
    }
    return true;
}

// The format and word order are parsed only when given, so an absent option neither fails on empty
// text nor touches the default.
bool displayOptions(const CommandLine& parser, Options* out, QString* error)
{
    out->logPath = parser.value(QStringLiteral("log"));
    out->chartPath = parser.value(QStringLiteral("chart"));
    out->fromLogPath = parser.value(QStringLiteral("from-log"));
    out->ascii = parser.isSet(QStringLiteral("ascii"));
    // Tests the path and not whether --chart was given, so an empty --chart counts as missing:
    // there would be no page to draw to.
    if (parser.isSet(QStringLiteral("from-log")) && out->chartPath.isEmpty()) {
        *error = QStringLiteral("--from-log goes with --chart FILE.html, the page to draw");
        return false;
    }
    const QString format = parser.value(QStringLiteral("format"));
    if (parser.isSet(QStringLiteral("format")) && !parseValueFormat(format.toStdString(), &out->format)) {
        *error = QStringLiteral("--format '%1': give one of %2").arg(format, QLatin1String(formatNames()));
        return false;
    }
    const QString order = parser.value(QStringLiteral("word-order"));
    if (parser.isSet(QStringLiteral("word-order")) && !parseWordOrder(order.toStdString(), &out->wordOrder)) {
        *error = QStringLiteral("--word-order '%1': give lo-hi or hi-lo").arg(order);
        return false;
    }
    return true;
}

// Takes fractions, unlike the whole-number options: 0.5 is half a second. The upper bound of 1e7
// seconds is about 115 days.
bool durationOption(const CommandLine& parser, Options* out, QString* error)
{
    if (!parser.isSet(QStringLiteral("duration")))
        return true;
    bool ok = false;
    out->durationSeconds = parser.value(QStringLiteral("duration")).toDouble(&ok);
    if (!ok || out->durationSeconds <= 0 || out->durationSeconds > 1e7) {
        *error = QStringLiteral("--duration '%1': give a number of seconds above 0")
                     .arg(parser.value(QStringLiteral("duration")));
        return false;
    }
    return true;
}

// A value of --write: decimal or 0x hex, 0..65535 or -32768..-1.
bool parseValue(const QString& text, int* out)
{
    bool ok = false;
    // The prefix is cut off before the base-16 conversion, so 0x20 is read from "20" and gives 32.
    // Without a prefix the text is decimal, and "20" stays 20.
    const int value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                                 : text.toInt(&ok, 10);
    // The range joins signed and unsigned words, and the mask then keeps the 16-bit pattern: -1 is
    // stored as 65535 and -32768 as 32768. Writing -1 or 65535 thus sends the same word.
    if (!ok || value < -32768 || value > 65535)
        return false;
    *out = value & 0xFFFF;
    return true;
}

// "AREA:ADDR" into its two texts.
bool splitTarget(const QString& text, TargetText* out)
{
    // Splits at the first colon and wants text on both sides, so ":100" and "V:" fail. Any further
    // colon stays in the address: "V:1:2" gives the address "1:2".
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == text.size() - 1)
        return false;
    out->area = text.left(colon).trimmed();
    out->address = text.mid(colon + 1).trimmed();
    return true;
}

} // namespace

// V:100=1,0x20 becomes area V, address 100, values 1 and 32, count 2. `out` should come in with no
// values, as new ones are appended, and it may be half filled after a failure.
bool parseWrite(const QString& text, TargetText* out, QString* error)
{
    const int equals = text.indexOf(QLatin1Char('='));
    const QString usage = QStringLiteral("--write '%1': give AREA:ADDR=V[,V...], e.g. V:100=1,0x20").arg(text);
    // The test for a missing '=' must come first: left(-1) returns the whole text, so a bare
    // "V:100" would pass as a target.
    if (equals < 0 || !splitTarget(text.left(equals), out)) {
        *error = usage;
        return false;
    }
    // split() keeps empty pieces, and an empty piece is not a number. So "V:100=", "V:100=1," and
    // "V:100=1,,2" are refused, and a write that passes has at least one value.
    for (const QString& item : text.mid(equals + 1).split(QLatin1Char(','))) {
        int value = 0;
        if (!parseValue(item.trimmed(), &value)) {
            *error = QStringLiteral("--write '%1': value '%2' is not a number from -32768 to 65535").arg(text, item);
            return false;
        }
        out->values.append(value);
    }
    // Derived from the list, so the count and the values can't disagree.
    out->count = out->values.size();
    return true;
}

// The count is optional. Without it out->count keeps what the caller's record held, which must
// already be at least 1 to pass the check below.
bool parseOnce(const QString& text, TargetText* out, QString* error)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool ok = parts.size() == 2 || parts.size() == 3;
    if (ok && parts.size() == 3)
        out->count = parts.at(2).toInt(&ok, 10);
    // Reached with ok still true only when the count was a number or absent. "V:100:0" gets this
    // message, while "V:100:x" falls through to the usage text.
    if (ok && out->count < 1) {
        *error = QStringLiteral("--once '%1': the count must be at least 1").arg(text);
        return false;
    }
    // Joins the first two parts again so that splitTarget() applies the same checks and trimming
    // as for --write: "V:100:4" passes on "V:100" with the count already taken. `ok` is tested
    // first, so a text with the wrong number of parts never gets that far.
    if (!ok || !splitTarget(parts.at(0) + QLatin1Char(':') + parts.value(1), out)) {
        *error = QStringLiteral("--once '%1': give AREA:ADDR[:COUNT], e.g. V:100:4").arg(text);
        return false;
    }
    return true;
}

bool parseSimFault(const QString& text, SimFaultRate* out, QString* error)
{
    // The kinds are also listed in the message below and in the help of --sim-fault; a new one
    // needs all three.
    static const struct {
        const char* name;
        SimFault fault;
    } kinds[] = {{"no-reply", SimFault::NoReply},   {"bad-crc", SimFault::BadCrc},
                 {"truncate", SimFault::Truncated}, {"garbage", SimFault::Garbage},
                 {"exception", SimFault::Exception}, {"delay", SimFault::Delay}};
    // Without '=' the index is -1, and both left() and mid() then return the whole text. A bare
    // "0.5" would convert as a probability, so the test for equals > 0 is what refuses it, along
    // with an empty name as in "=0.5".
    const int equals = text.indexOf(QLatin1Char('='));
    const QString name = text.left(equals);
    bool ok = false;
    out->probability = text.mid(equals + 1).toDouble(&ok);
    ok = ok && equals > 0 && out->probability >= 0 && out->probability <= 1;
    bool known = false;
    for (const auto& kind : kinds) {
        // Names match exactly, case included. "delay=0.1" gives SimFault::Delay with probability
        // 0.1.
        if (name == QLatin1String(kind.name)) {
            out->fault = kind.fault;
            known = true;
        }
    }
    if (!ok || !known) {
        *error = QStringLiteral("--sim-fault '%1': give KIND=P with P from 0 to 1 and KIND one of no-reply, bad-crc, "
                                "truncate, garbage, exception, delay")
                     .arg(text);
        return false;
    }
    return true;
}

// True means that `out` can be used or that information was asked for, so the caller looks at
// out->info before starting a run. False comes with a message in `error`.
bool parseOptions(const QStringList& arguments, Options* out, QString* error, QString* helpText)
{
    CommandLine parser;
    declare(parser);
    if (!parser.parse(arguments)) {
        *error = parser.errorText() + QStringLiteral(" (see --help)");
        return false;
    }
    // --help-all, which Qt programs take for their help, prints the same text.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        *helpText = parser.helpText();
        // Returns before any value is checked, so --help works even beside a bad option value.
        // Only this path fills helpText.
        out->info = InfoRequest::Help;
        return true;
    }
    // --version wins when both are given. Unlike help, neither returns here: the remaining checks
    // still run, so --version with --baud 5 is an error.
    if (parser.isSet(QStringLiteral("version")))
        out->info = InfoRequest::Version;
    else if (parser.isSet(QStringLiteral("areas")))
        out->info = InfoRequest::Areas;
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument '%1' (see --help)").arg(parser.positionalArguments().first());
        return false;
    }
    out->driverPath = parser.value(QStringLiteral("driver"));
    out->varsPath = parser.value(QStringLiteral("vars"));
    out->trace = parser.isSet(QStringLiteral("trace"));
    out->json = parser.isSet(QStringLiteral("json"));
    // lineOptions() has to stay ahead of targetOptions(), which needs its simulate flag. The chain
    // ends at the first failure, so `error` holds the message of the first group that failed.
    return lineOptions(parser, out, error) && pollOptions(parser, out, error) && targetOptions(parser, out, error)
        && durationOption(parser, out, error) && displayOptions(parser, out, error);
}

} // namespace qx::host
