// qx-host's command line: what each option sets, and a one-line message
// naming the option for every bad value.
#include "HostTestSupport.h"
#include "app/Options.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using qx::host::Options;
using qx::host::parseOptions;
using qx::host::TargetText;

// Runs argument lists through parseOptions and checks either the filled fields or the error text.
// The parse helper flattens the returned Result into this struct, so a test first asserts ok,
// printing the error if it is false, and then reads the options. Accepted command lines are
// checked field by field, in tables where one rule has several spellings. Refused ones form a
// parameterised suite with one test per row. The help test also needs a QCoreApplication of its
// own.
struct Parsed {
    bool ok = false;
    Options options;
    QString error;
    QString help;
};

// Puts the program's name in front, where argv[0] would be, so tests list just the real arguments.
// On success the options and help text are filled and the error stays empty; on failure the
// options keep their defaults, so reading them without checking ok would test nothing.
Parsed parse(const QStringList& arguments)
{
    Parsed out;
    const qx::tools::Result<Options> parsed = parseOptions(QStringList{QStringLiteral("qx-host")} + arguments);
    out.ok = parsed.ok();
    if (out.ok) {
        out.options = parsed.value();
        out.help = QString::fromUtf8(out.options.helpText.c_str());
    } else {
        out.error = QString::fromUtf8(parsed.error().c_str());
    }
    return out;
}

TEST(HostOptions, DefaultsOfTheSimulatedPlc)
{
    const Parsed p = parse({"--simulate"});
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_TRUE(p.options.simulate);
    EXPECT_FALSE(p.options.unpaced) << "the simulated PLC keeps the line's pace";
    EXPECT_EQ(p.options.line.baud, 9600);
    EXPECT_EQ(p.options.line.parity, 'N');
    EXPECT_EQ(p.options.line.stopBits, 1);
    EXPECT_EQ(p.options.poll.blockSize, 32);
    EXPECT_EQ(p.options.poll.station, 1);
    // Zero is the state of an option that was not given; the table of bad values shows that an
    // explicit --cycles 0 is refused.
    EXPECT_EQ(p.options.run.cycles, 0) << "until stopped";
    EXPECT_EQ(p.options.run.durationSeconds, 0);
    EXPECT_EQ(p.options.run.intervalMs, 1000) << "a cycle a second leaves a shared line to the HMI";
    // A negative share marks the absence of a limit, while a given one is kept as a percentage,
    // such as 2.5 in the test of short options.
    EXPECT_LT(p.options.run.maxFailedPercent, 0) << "no limit";
    // This default decides how two registers form one 32-bit value: with CDAB the register at the
    // lower address holds the low word.
    EXPECT_EQ(p.options.byteOrder, qx::host::ByteOrder::CDAB);
}

// Targets named as other pollers and the PLC's manuals name them.
TEST(HostOptions, TargetsInEveryNotation)
{
    const struct {
        const char* name;
        QStringList arguments;
        const char* area;
        const char* address;
        // For a read this is the given count, or 1 without one. For a write it is the number of
        // values: "V100=1" gives 1, and "V:10:str:8=a,b" also gives 1, since a comma does not
        // split a string value.
        int count;
        // Compared with formatName's text, so a string format carries its length, as in "str:16".
        const char* format; // "" for none given
    } cases[] = {
        {"read with a colon", {"--read", "V:613:4"}, "V", "613", 4, ""},
        {"read without a colon", {"--read", "V613"}, "V", "613", 1, ""},
        {"read in lower case", {"--read", "v613:2:s32"}, "V", "613", 2, "s32"},
        {"read of a string", {"--read", "SV:0:8:str:16"}, "SV", "0", 8, "str:16"},
        {"once without a colon", {"--once", "m100:8"}, "M", "100", 8, ""},
        {"write without a colon", {"--write", "V100=1"}, "V", "100", 1, ""},
        {"write in its format", {"--write", "v10:f32=3.14"}, "V", "10", 1, "f32"},
        {"write of a string", {"--write", "V:10:str:8=a,b"}, "V", "10", 1, "str:8"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(QStringList{"--simulate"} + c.arguments);
        ASSERT_TRUE(p.ok) << "case: " << c.name << ": " << p.error.toStdString();
        // Each row fills just one of the three lists, and this picks the one that is not empty. If
        // none were filled it would fall through to the empty writes list, and the size check
        // below stops the test before targets[0] is touched.
        const QList<TargetText>& targets = !p.options.reads.isEmpty()    ? p.options.reads
                                           : !p.options.onceReads.isEmpty() ? p.options.onceReads
                                                                            : p.options.writes;
        ASSERT_EQ(targets.size(), 1) << "case: " << c.name;
        EXPECT_EQ(targets[0].area, QLatin1String(c.area)) << "case: " << c.name;
        EXPECT_EQ(targets[0].address, QLatin1String(c.address)) << "case: " << c.name;
        EXPECT_EQ(targets[0].count, c.count) << "case: " << c.name;
        // formatGiven is checked first because the format field holds some value even when the
        // target named none; an empty string then stands for "not given" and matches the "" in the
        // table.
        EXPECT_EQ(targets[0].formatGiven ? qx::host::formatName(targets[0].format) : std::string(), c.format)
            << "case: " << c.name;
    }
}

// mbpoll's short options where they mean the same, and parity by name.
TEST(HostOptions, ShortOptionsAndParityNamesOfOtherPollers)
{
    // The short options -b, -P, -a, -l and -o land in the fields for baud rate, parity, station,
    // interval and time-out.
    const Parsed p = parse({"--port", "/dev/ttyUSB0", "-b", "19200", "-P", "even", "-a", "5", "-l", "0", "-o", "0.5",
                            "--max-failed", "2.5"});
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(p.options.line.baud, 19200);
    EXPECT_EQ(p.options.line.parity, 'E');
    EXPECT_EQ(p.options.poll.station, 5);
    EXPECT_EQ(p.options.run.intervalMs, 0);
    // The -o option counts in seconds while the field counts in milliseconds, so 0.5 becomes 500.
    // The --timeout-ms option fills the same field unscaled, and giving both is refused.
    EXPECT_EQ(p.options.line.timeoutMs, 500);
    EXPECT_DOUBLE_EQ(p.options.run.maxFailedPercent, 2.5);
    // The first element spells out its type so that the list's type can be deduced; the braced
    // pairs after it convert to that type. Names and letters are accepted in either case, as "o"
    // and "N" show, and are stored as a capital letter.
    for (const auto& parity : {std::pair<const char*, char>{"none", 'N'}, {"odd", 'O'}, {"o", 'O'}, {"N", 'N'}}) {
        const Parsed named = parse({"--port", "/dev/ttyUSB0", "--parity", parity.first});
        ASSERT_TRUE(named.ok) << parity.first << ": " << named.error.toStdString();
        EXPECT_EQ(named.options.line.parity, parity.second) << parity.first;
    }
}

TEST(HostOptions, EveryOptionReachesItsField)
{
    // One long command line, so that an option that swallowed its neighbour or wrote to another's
    // field would show up. Values such as block size 8 against the default 32, or station 7
    // against 1, cannot pass by leaving the default in place.
    const Parsed p = parse({"--port", "/dev/ttyUSB0", "--baud", "9600", "--parity", "e", "--stop-bits", "2",
                            "--timeout-ms", "250", "--block-size", "8", "--retry-limit", "0", "--station", "7",
                            "--multi-station", "--write", "V:100=1,0x20,-1", "--write", "Y:3=1", "--once", "M:3:5",
                            "--cycles", "4", "--duration", "1.5", "--trace", "--json", "--vars", "v.csv",
                            "--driver", "d.so", "--format", "f32", "--word-order", "hi-lo", "--log", "l.csv",
                            "--interval", "250"});
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    const Options& o = p.options;
    EXPECT_FALSE(o.simulate);
    EXPECT_EQ(o.line.device, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(o.line.baud, 9600);
    EXPECT_EQ(o.line.parity, 'E');
    EXPECT_EQ(o.line.stopBits, 2);
    EXPECT_EQ(o.line.timeoutMs, 250);
    EXPECT_EQ(o.poll.blockSize, 8);
    EXPECT_EQ(o.poll.retryLimit, 0);
    EXPECT_EQ(o.poll.station, 7);
    EXPECT_TRUE(o.poll.multiStation);
    ASSERT_EQ(o.writes.size(), 2);
    EXPECT_EQ(o.writes[0].area, QStringLiteral("V"));
    EXPECT_EQ(o.writes[0].address, QStringLiteral("100"));
    // The texts are kept as typed, because how "0x20" or "-1" is read depends on the format, which
    // may be settled only after parsing.
    EXPECT_EQ(o.writes[0].values, (QStringList{"1", "0x20", "-1"})) << "read in the target's format later";
    EXPECT_FALSE(o.writes[0].formatGiven);
    // The count follows from the three comma-separated values; the write itself names no count.
    EXPECT_EQ(o.writes[0].count, 3);
    ASSERT_EQ(o.onceReads.size(), 1);
    EXPECT_EQ(o.onceReads[0].area, QStringLiteral("M"));
    EXPECT_EQ(o.onceReads[0].count, 5);
    EXPECT_EQ(o.run.cycles, 4);
    EXPECT_DOUBLE_EQ(o.run.durationSeconds, 1.5);
    EXPECT_TRUE(o.trace);
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.varsPath, QStringLiteral("v.csv"));
    EXPECT_EQ(o.driverPath, QStringLiteral("d.so"));
    EXPECT_EQ(o.format, qx::host::ValueFormat::F32);
    // The value hi-lo selects ABCD, the opposite word order to the CDAB default, so this line
    // fails if --word-order is ignored.
    EXPECT_EQ(o.byteOrder, qx::host::ByteOrder::ABCD);
    EXPECT_EQ(o.logPath, QStringLiteral("l.csv"));
    EXPECT_EQ(o.run.intervalMs, 250);
    // None means that the command line asks for a run rather than for printed information.
    EXPECT_EQ(o.info, qx::host::InfoRequest::None);
}

TEST(HostOptions, InformationRequestsPrintInsteadOfPolling)
{
    const struct {
        const char* name;
        QStringList arguments;
        qx::host::InfoRequest info;
    } cases[] = {
        {"version", {"--version"}, qx::host::InfoRequest::Version},
        {"areas", {"--areas"}, qx::host::InfoRequest::Areas},
        {"version of another driver", {"--version", "--driver", "d.so"}, qx::host::InfoRequest::Version},
    };
    for (const auto& c : cases) {
        // No row names a port or --simulate, so an information request has to be accepted without
        // a line to poll.
        const Parsed p = parse(c.arguments);
        ASSERT_TRUE(p.ok) << "case: " << c.name << ": " << p.error.toStdString();
        EXPECT_EQ(p.options.info, c.info) << "case: " << c.name;
    }
}

TEST(HostOptions, SimulatedFaultsGoWithTheSimulator)
{
    // A repeated --sim-fault adds to the list in the order given, unlike --cycles, which is
    // refused the second time. The probability 1 is still accepted, while the table of bad values
    // has 2 refused.
    const Parsed p = parse({"--simulate", "--sim-fault", "no-reply=0.25", "--sim-fault", "garbage=1", "--seed", "9", "--unpaced"});
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_TRUE(p.options.unpaced);
    ASSERT_EQ(p.options.simFaults.size(), 2);
    EXPECT_EQ(p.options.simFaults[0].fault, qx::tools::FaultKind::NoReply);
    EXPECT_DOUBLE_EQ(p.options.simFaults[0].probability, 0.25);
    EXPECT_EQ(p.options.simFaults[1].fault, qx::tools::FaultKind::Garbage);
    EXPECT_EQ(p.options.seed, 9u);
}

// A bad value and what its one-line message mentions.
struct BadValue {
    const char* name;
    std::vector<const char*> arguments;
    // Matched as a part of the message, not the whole, so a row can pin down just the option's
    // name or a longer phrase where the advice itself matters.
    const char* mentions;
};

// GoogleTest finds this by argument type and prints the row's name in its output instead of the
// struct's raw bytes.
void PrintTo(const BadValue& value, std::ostream* out) { *out << value.name; }

// Each row becomes a test of its own, so one failing row is reported by name and the others still
// run.
class HostBadOption : public ::testing::TestWithParam<BadValue> {};

TEST_P(HostBadOption, NamesTheOptionInOneLine)
{
    QStringList arguments;
    for (const char* argument : GetParam().arguments)
        arguments << QString::fromUtf8(argument);
    const Parsed p = parse(arguments);
    // This and the checks below do not stop the test, so a row that is wrongly accepted also shows
    // which text was expected.
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.error.contains(QString::fromUtf8(GetParam().mentions))) << p.error.toStdString();
    EXPECT_FALSE(p.error.contains(QLatin1Char('\n'))) << "one line: " << p.error.toStdString();
}

// Several rows sit just outside a range: stations 0 and 248, block sizes 0 and 124, strings of 0
// and 247 characters, a failed share of 101. Rows such as "--baud fast" give neither a port nor
// --simulate and still expect the bad option to be named, so that complaint must not be hidden by
// the one about the port. A new row needs a name that stays unique after caseName.
const BadValue kBadValues[] = {
        {"port and simulate", {"--simulate", "--port", "/dev/ttyS0"}, "--simulate"},
        {"unpaced on a port", {"--port", "/dev/ttyS0", "--unpaced"}, "--unpaced goes with the simulated PLC"},
        {"parity letter", {"--port", "/dev/ttyS0", "--parity", "X"}, "--parity"},
        {"empty port", {"--port", ""}, "or --simulate instead of --port"},
        {"neither port nor simulate", {"--cycles", "3"}, "give --port DEV for the PLC's serial port"},
        {"nothing at all", {}, "or --simulate for the built-in simulated PLC"},
        {"unpaced without simulate", {"--unpaced"}, "--unpaced goes with the simulated PLC: give --simulate"},
        {"blank port", {"--port", " "}, "give the PLC's serial port"},
        {"baud not a number", {"--baud", "fast"}, "--baud"},
        {"baud zero", {"--baud", "0"}, "--baud"},
        {"stop bits 3", {"--port", "/dev/ttyS0", "--stop-bits", "3"}, "--stop-bits"},
        {"block size past one write", {"--block-size", "124"}, "--block-size"},
        {"block size zero", {"--block-size", "0"}, "--block-size"},
        {"negative retry limit", {"--retry-limit", "-1"}, "--retry-limit"},
        {"station 0", {"--station", "0"}, "--station"},
        {"station 248", {"--station", "248"}, "--station"},
        {"zero cycles", {"--cycles", "0"}, "--cycles"},
        {"negative duration", {"--duration", "-2"}, "--duration"},
        {"write without values", {"--write", "V:100"}, "--write"},
        {"write without address", {"--write", "V=1"}, "--write"},
        {"write with an empty value", {"--write", "V:1=1,,2"}, "--write"},
        {"write in an unknown format", {"--write", "V:1:f16=1"}, "--write 'V:1:f16=1': format 'f16'"},
        {"write of a string without its length", {"--write", "V:1:str=ab"}, "format 'str'"},
        {"time-out twice over", {"--port", "/dev/ttyS0", "-o", "1", "--timeout-ms", "5"}, "give one"},
        {"time-out of no seconds", {"--port", "/dev/ttyS0", "--timeout", "0"}, "--timeout"},
        {"parity by another name", {"--port", "/dev/ttyS0", "--parity", "mark"}, "none, even or odd"},
        {"failed share above 100", {"--port", "/dev/ttyS0", "--max-failed", "101"}, "--max-failed"},
        {"read without an address", {"--read", "V"}, "--read 'V': give AREA:ADDR[:COUNT[:FORMAT]]"},
        {"read of no elements", {"--read", "V:1:0"}, "--read 'V:1:0': the count must be at least 1"},
        {"read in an unknown format", {"--read", "V:1:2:f16"}, "format 'f16'"},
        {"once with a format", {"--once", "V:1:2:f32"}, "--once 'V:1:2:f32': give AREA:ADDR[:COUNT]"},
        {"byte and word order both", {"--byte-order", "ABCD", "--word-order", "hi-lo"}, "give one"},
        {"unknown byte order", {"--byte-order", "ACBD"}, "--byte-order"},
        {"string of no characters", {"--format", "str:0"}, "--format"},
        {"string past its limit", {"--format", "str:247"}, "--format"},
        {"once without address", {"--once", "M"}, "--once"},
        {"once count zero", {"--once", "V:1:0"}, "--once 'V:1:0': the count must be at least 1"},
        {"once count text", {"--once", "V:1:many"}, "--once"},
        {"unknown simulated fault", {"--sim-fault", "noise=0.1"}, "--sim-fault"},
        {"simulated fault above 1", {"--sim-fault", "no-reply=2"}, "--sim-fault"},
        {"simulated fault without =", {"--sim-fault", "delay"}, "--sim-fault"},
        {"simulated fault on a port", {"--port", "/dev/ttyS0", "--sim-fault", "delay=0.1"}, "--sim-fault"},
        {"unknown format", {"--format", "float"}, "--format"},
        {"unknown word order", {"--word-order", "big"}, "--word-order"},
        {"negative interval", {"--interval", "-5"}, "--interval"},
        {"unknown option", {"--colour"}, "colour"},
        {"option without its value", {"--baud"}, "baud"},
        {"stray argument", {"V100"}, "V100"},
    {"duration not a number", {"--duration", "nan"}, "--duration wants a number of seconds"},
    {"duration infinite", {"--duration", "inf"}, "--duration"},
    {"port without its value", {"--port", "--json"}, "--port needs a value, not the option '--json'"},
    {"single value option twice", {"--cycles", "1", "--cycles=2"}, "--cycles is given more than once"},
};

// GoogleTest accepts only letters, digits and underscores in a test's name, and these row names
// contain spaces and signs, so they pass through caseName first.
INSTANTIATE_TEST_SUITE_P(Cases, HostBadOption, ::testing::ValuesIn(kBadValues),
                         [](const ::testing::TestParamInfo<BadValue>& row) { return qxtest::caseName(row.param.name); });

TEST(HostOptions, HelpListsTheOptions)
{
    // The help text names the program from the application's arguments.
    int argc = 1;
    // A writable array, because argv takes char* and a string literal cannot be bound to that.
    // QCoreApplication keeps references to argc and argv, so all three locals are declared before
    // it and outlive it.
    char name[] = "qx-host";
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    for (const char* request : {"--help", "--help-all"}) {
        // Asking for help counts as a successful parse, with the text in the options; it is not
        // reported as an error.
        const Parsed p = parse({request});
        ASSERT_TRUE(p.ok) << request;
        EXPECT_EQ(p.options.info, qx::host::InfoRequest::Help) << request;
        // The last entry, "250 ms", is not an option but a piece of the explanatory text that the
        // help must also contain.
        for (const char* option : {"--port", "--simulate", "--vars", "--write", "--once", "--json", "--trace",
                                   "--format", "--log", "--interval", "--areas", "--version", "250 ms"})
            EXPECT_TRUE(p.help.contains(QLatin1String(option))) << request << ": " << option;
    }
}

} // namespace
