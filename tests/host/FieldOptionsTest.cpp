// qx-host's options of a real installation's line: what each sets, the
// refusals of those that do not fit together, and the scan's range.
#include "app/FieldRuns.h"
#include "app/Options.h"

#include <gtest/gtest.h>

namespace {

using qx::host::DirectionControl;
using qx::host::Options;

// The list gets a program name in front, as a command line has it, so a case gives only what
// follows. The Result is handed back unopened: the accepted cases go on to its value, the refused
// ones to its error.
qx::tools::Result<Options> parse(const QStringList& arguments)
{
    return qx::host::parseOptions(QStringList{QStringLiteral("qx-host")} + arguments);
}

// A command line that must parse, with a check of the fields it should set. A new option needs
// only a new row below.
struct Accepted {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    QStringList arguments;
    // A plain function pointer: the rows' lambdas convert to it only because they capture nothing.
    bool (*holds)(const Options&);
};

class FieldOptionsAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(FieldOptionsAccepted, ReachTheirFields)
{
    const auto parsed = parse(GetParam().arguments);
    // Fatal, because the next line takes the value, which a refused command line doesn't have. The
    // parser's own message then tells why.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_TRUE(GetParam().holds(parsed.value()));
}

INSTANTIATE_TEST_SUITE_P(
    Field, FieldOptionsAccepted,
    testing::Values(
        Accepted{"echo", {"--port", "/dev/ttyS0", "--echo"}, [](const Options& o) { return o.poll.adapterEcho; }},
        Accepted{"no_echo", {"--port", "/dev/ttyS0"}, [](const Options& o) { return !o.poll.adapterEcho; }},
        Accepted{"scan_every_station", {"--port", "/dev/ttyS0", "--scan"},
                 [](const Options& o) { return o.scan && o.scanRange.first == 1 && o.scanRange.last == 247; }},
        Accepted{"scan_range", {"--port", "/dev/ttyS0", "--scan", "3-9"},
                 [](const Options& o) { return o.scan && o.scanRange.first == 3 && o.scanRange.last == 9; }},
        Accepted{"scan_one_station", {"--port", "/dev/ttyS0", "--scan", "5", "--json"},
                 [](const Options& o) { return o.scanRange.first == 5 && o.scanRange.last == 5 && o.json; }},
        Accepted{"scan_before_another_option", {"--port", "/dev/ttyS0", "--scan", "--json"},
                 [](const Options& o) { return o.scan && o.scanRange.last == 247 && o.json; }},
        Accepted{"scan_line", {"--port", "/dev/ttyS0", "--scan-line", "1-4"},
                 [](const Options& o) { return o.scanLine && !o.scan && o.scanRange.last == 4; }},
        Accepted{"rs485_with_delays", {"--port", "/dev/ttyS0", "--rs485", "--rts-delay-before", "300", "--rts-delay-after", "1500"},
                 [](const Options& o) {
                     // Both delays are kept in microseconds as given, 300 and 1500. No polarity is
                     // given here, so the last term checks that transmitting on high is the
                     // default.
                     return o.line.rs485.control == DirectionControl::Port && o.line.rs485.delayBeforeUs == 300
                            && o.line.rs485.delayAfterUs == 1500 && o.line.rs485.transmitOnHigh;
                 }},
        Accepted{"rts_toggle_low", {"--port", "/dev/ttyS0", "--rts-toggle", "--rts-polarity", "low"},
                 [](const Options& o) {
                     return o.line.rs485.control == DirectionControl::RtsToggle && !o.line.rs485.transmitOnHigh;
                 }},
        Accepted{"no_direction_control", {"--port", "/dev/ttyS0"},
                 [](const Options& o) { return o.line.rs485.control == DirectionControl::None; }},
        Accepted{"device_server", {"--port", "tcp://10.0.0.5:4001"},
                 [](const Options& o) { return !o.simulate && o.line.networkAllowanceMs == 100 && !o.reconnect; }},
        Accepted{"device_server_allowance_reconnect",
                 {"--port", "tcp://[::1]:4001", "--tcp-allowance-ms", "20", "--reconnect", "--scan"},
                 [](const Options& o) { return o.line.networkAllowanceMs == 20 && o.reconnect && o.scan; }},
        Accepted{"serial_port_has_no_allowance", {"--port", "/dev/ttyS0"},
                 [](const Options& o) { return o.line.networkAllowanceMs == 0; }}),
    [](const testing::TestParamInfo<Accepted>& param) { return std::string(param.param.name); });

// A command line that must be refused, with the part of the message that tells the user which
// option or form is at issue.
struct Refused {
    const char* name;
    QStringList arguments;
    // Searched for as a substring, so the rest of a message can be reworded without touching the
    // row.
    const char* mentions;
};

class FieldOptionsRefused : public testing::TestWithParam<Refused> {};

TEST_P(FieldOptionsRefused, InOneLineNamingTheOption)
{
    const auto parsed = parse(GetParam().arguments);
    // Fatal as well: a command line that parsed has no error to search.
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find(GetParam().mentions), std::string::npos) << parsed.error();
    // A message with a line break would fail here even when it holds the expected text.
    EXPECT_EQ(parsed.error().find('\n'), std::string::npos) << parsed.error();
}

// Numeric limits are tried just outside: stations 0 and 248 around 1 to 247, a delay of 1000001 us
// against one second, TCP ports 0 and 65536. The other rows pair an option with a missing partner,
// an excluded one or the wrong kind of port; those without --port stand for the simulated line.
INSTANTIATE_TEST_SUITE_P(
    Field, FieldOptionsRefused,
    testing::Values(Refused{"scan_range_backwards", {"--port", "/dev/ttyS0", "--scan", "9-3"}, "--scan '9-3'"},
                    Refused{"scan_station_0", {"--port", "/dev/ttyS0", "--scan", "0-3"}, "from 1 to 247"},
                    Refused{"scan_past_247", {"--port", "/dev/ttyS0", "--scan", "1-248"}, "from 1 to 247"},
                    Refused{"scan_range_text", {"--port", "/dev/ttyS0", "--scan", "all"}, "FIRST-LAST"},
                    Refused{"scan_and_scan_line", {"--port", "/dev/ttyS0", "--scan", "--scan-line"}, "exclude"},
                    Refused{"scan_line_simulated", {"--scan-line"}, "--scan-line goes with --port"},
                    Refused{"rs485_and_toggle", {"--port", "/dev/ttyS0", "--rs485", "--rts-toggle"}, "exclude"},
                    Refused{"delay_without_control", {"--port", "/dev/ttyS0", "--rts-delay-after", "10"},
                            "--rts-delay-after goes with --rs485 or --rts-toggle"},
                    Refused{"polarity_without_control", {"--port", "/dev/ttyS0", "--rts-polarity", "low"},
                            "--rts-polarity goes with"},
                    Refused{"polarity_word", {"--port", "/dev/ttyS0", "--rts-toggle", "--rts-polarity", "up"},
                            "--rts-polarity"},
                    Refused{"delay_past_a_second", {"--port", "/dev/ttyS0", "--rs485", "--rts-delay-before", "1000001"},
                            "--rts-delay-before"},
                    Refused{"rs485_simulated", {"--rs485"}, "--rs485 goes with a serial port"},
                    Refused{"toggle_over_tcp", {"--port", "tcp://h:1", "--rts-toggle"}, "--rts-toggle goes with a serial port"},
                    Refused{"server_without_port_number", {"--port", "tcp://plc"}, "tcp://HOST:PORT"},
                    Refused{"server_port_0", {"--port", "tcp://plc:0"}, "tcp://HOST:PORT"},
                    Refused{"server_port_past_65535", {"--port", "tcp://plc:65536"}, "tcp://HOST:PORT"},
                    Refused{"reconnect_on_a_serial_port", {"--port", "/dev/ttyS0", "--reconnect"},
                            "--reconnect goes with a serial device server"},
                    Refused{"allowance_on_a_serial_port", {"--port", "/dev/ttyS0", "--tcp-allowance-ms", "5"},
                            "--tcp-allowance-ms goes with"},
                    Refused{"scan_line_over_tcp", {"--port", "tcp://plc:4001", "--scan-line"}, "use --scan"}),
    [](const testing::TestParamInfo<Refused>& param) { return std::string(param.param.name); });

// The expected times are literals worked out by hand, so a slip in the formula can't hide in the
// test.
TEST(FieldScan, TimeOutIsTheRepliesLineTimeAndFiftyMilliseconds)
{
    // A second stop bit makes 11 bits a character: 10.5 characters are 115.5 bits, 12.03 ms at
    // 9600 baud, rounded up to 13 and then 63. At 1200 baud 105 bits take 87.5 ms, so 88 and 138.
    const struct {
        int baud;
        int stopBits;
        int timeoutMs;
    } cases[] = {
        // 7 characters of 10 bits and 3.5 of silence at 9600 baud: 10.9 ms, rounded up.
        {9600, 1, 61},
        {9600, 2, 63},
        // 0.61 ms of characters and the fixed 1.75 ms of silence.
        {115200, 1, 53},
        {1200, 1, 138},
    };
    // The settings not assigned here keep their defaults, and the 10-bit character relies on those
    // having no parity bit.
    for (const auto& c : cases) {
        qx::host::LineSettings line;
        line.baud = c.baud;
        line.stopBits = c.stopBits;
        EXPECT_EQ(qx::host::scanTimeoutMs(line), c.timeoutMs) << "case: " << c.baud << " baud " << c.stopBits;
    }
}

// The order matters to a scan that tries them in turn, so both ends and two places between are
// pinned.
TEST(FieldScan, CommonSettingsComeInTheirOrder)
{
    const auto settings = qx::host::commonLineSettings();
    // Fatal, since the indexes below need the entries to exist. With 19200 baud starting at index
    // 6, 48 entries fit eight speeds of six formats each.
    ASSERT_EQ(settings.size(), 48u);
    EXPECT_EQ(settings.front().text(), "9600 baud 8E1");
    EXPECT_EQ(settings.at(2).text(), "9600 baud 8N1");
    EXPECT_EQ(settings.at(6).text(), "19200 baud 8E1");
    EXPECT_EQ(settings.back().text(), "1200 baud 8O2");
}

} // namespace
