// What the trace and the status line say about frames and codes, and the
// line times the reply wait is made of.
#include "FakePlc.h"
#include "HostTestSupport.h"
#include "line/LineSettings.h"
#include "exchange/ReplyCause.h"
#include "report/Trace.h"

#include <gtest/gtest.h>

namespace {

using namespace qx::host;

// Takes ints so that a caller can write 0xFF in a brace list; where char is signed, a list of char
// would refuse that as a narrowing conversion. Each value is cut to one byte, so 0xFF becomes the
// byte FF.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(static_cast<char>(b));
    return out;
}

TEST(HostTrace, CodesAreNamedWithTheirCategory)
{
    // The last digit of a code carries the category: 41 is category 0 and 45 is category 4, one
    // less than the digit. A last digit of 2 stands for category 11, in 22 as in 82. 23 has no
    // name, and its number must still be shown.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "none"},
        {11, "11 bad reply (category 0)"},
        {22, "22 bad reply (category 11)"},
        {41, "41 no reply (category 0)"},
        {45, "45 no reply (category 4)"},
        {71, "71 wrong length (category 0)"},
        {82, "82 wrong length (category 11)"},
        {23, "23 unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeCode(c.code).toStdString(), c.text) << "case: " << c.code;
}

// A request, what came back, and how the trace says each.
struct Decoded {
    // Streamed by PrintTo and turned into the test's name, so it has to differ from row to row.
    const char* name;
    QByteArray request;
    QByteArray reply;
    // Bytes expected for the whole reply, CRC included: 9 for two registers, which is station,
    // function, byte count, four data bytes and two CRC bytes. It is 0 for a broadcast, which no
    // station answers.
    int replyLength;
    const char* request_text;
    const char* reply_text;
};

// GoogleTest finds this by the argument's type, so it stays in the same namespace as Decoded.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Decoded& decoded, std::ostream* out) { *out << decoded.name; }

class HostTraceDecoding : public ::testing::TestWithParam<Decoded> {};

TEST_P(HostTraceDecoding, RequestsAndRepliesAreDecoded)
{
    const Decoded& c = GetParam();
    EXPECT_EQ(describeRequest(c.request).toStdString(), c.request_text);
    // The reply is decoded beside its request and the expected length, since the reply bytes alone
    // can't tell "no reply" from "none expected (broadcast)": both are empty.
    EXPECT_EQ(describeReply(c.request, c.reply, c.replyLength).toStdString(), c.reply_text);
}

// Defined ahead of kDecoded, which copies it: objects in one source file are initialised in the
// order they are defined, so moving it below the table would put empty requests in the rows.
const QByteArray kRead3 = qxtest::withCrc(bytes({0x01, 0x03, 0x02, 0x00, 0x00, 0x02}));

using qxtest::withCrc;

// Registers are high byte first, so 12 34 shows as 4660, while coils are listed from the lowest
// bit, so 0x05 shows as 10100000. Length is judged before the CRC: four bytes of nine are reported
// as short, and only a full nine bytes get as far as "bad CRC". A request too short to decode
// still has its reply described.
const Decoded kDecoded[] = {
        {"read words", kRead3, withCrc(bytes({0x01, 0x03, 0x04, 0x12, 0x34, 0x00, 0x07})), 9,
         "station 1 read holding registers (3) address 0x0200 quantity 2", "4 data bytes: 4660 7"},
        {"read coils", withCrc(bytes({0x02, 0x01, 0x06, 0x00, 0x00, 0x08})), withCrc(bytes({0x02, 0x01, 0x01, 0x05})),
         6, "station 2 read coils (1) address 0x0600 quantity 8", "1 data bytes: 10100000"},
        {"write coil", withCrc(bytes({0x01, 0x05, 0x06, 0x02, 0xFF, 0x00})),
         withCrc(bytes({0x01, 0x05, 0x06, 0x02, 0xFF, 0x00})), 8, "station 1 write single coil (5) address 0x0602 on",
         "acknowledged"},
        {"write register broadcast", withCrc(bytes({0x00, 0x06, 0x02, 0x0A, 0x12, 0x34})), QByteArray(), 0,
         "broadcast write single register (6) address 0x020A value 4660", "none expected (broadcast)"},
        {"write registers", withCrc(bytes({0x01, 0x10, 0x02, 0x0A, 0x00, 0x02, 0x04, 0, 1, 0, 2})),
         withCrc(bytes({0x01, 0x10, 0x02, 0x0A, 0x00, 0x02})), 8,
         "station 1 write multiple registers (16) address 0x020A quantity 2", "acknowledged"},
        {"no reply", kRead3, QByteArray(), 9, "station 1 read holding registers (3) address 0x0200 quantity 2",
         "no reply"},
        {"exception", kRead3, withCrc(bytes({0x01, 0x83, 0x02})), 9,
         "station 1 read holding registers (3) address 0x0200 quantity 2", "exception 2 illegal data address"},
        {"truncated", kRead3, bytes({0x01, 0x03, 0x04, 0x12}), 9,
         "station 1 read holding registers (3) address 0x0200 quantity 2", "4 bytes, 9 expected"},
        {"bad CRC", kRead3, bytes({0x01, 0x03, 0x04, 0x12, 0x34, 0x00, 0x07, 0x00, 0x00}), 9,
         "station 1 read holding registers (3) address 0x0200 quantity 2", "9 bytes, bad CRC"},
        {"short request", bytes({0x01, 0x03}), QByteArray(), 9, "short request", "no reply"},
};

// The row names hold spaces, which GoogleTest does not accept in a test name, so each goes through
// caseName first.
INSTANTIATE_TEST_SUITE_P(Cases, HostTraceDecoding, ::testing::ValuesIn(kDecoded),
                         [](const ::testing::TestParamInfo<Decoded>& row) { return qxtest::caseName(row.param.name); });

TEST(HostReplyCause, FailedRepliesAreNamedWithTheDriversCode)
{
    using qxtest::withCrc;
    const QByteArray read = withCrc(bytes({0x01, 0x03, 0x02, 0x00, 0x00, 0x02}));
    const QByteArray good = withCrc(bytes({0x01, 0x03, 0x04, 0x12, 0x34, 0x00, 0x07}));
    QByteArray badCrc = good;
    // Flips one bit in the last of the nine bytes, which belongs to the CRC. Length, station,
    // function and data stay right, so the CRC is the one thing left to fail.
    badCrc[8] = static_cast<char>(badCrc.at(8) ^ 0x01);
    // An exception is recognised only with a good CRC, the request's station and the request's
    // function plus 0x80, here 0x83; otherwise the row falls back to its length. An echo needs at
    // least six matching bytes, as five are reported as a short reply. The same echo text goes
    // with three codes: 11 when nine bytes came, 73 when 17 came with category 2, and 71 when
    // fewer than nine came.
    const struct {
        const char* name;
        QByteArray reply;
        // Passed to driverCodeOf alone; diagnoseReply works from the bytes and never sees it. It
        // doesn't always show in the code: 12 and -1 both end as 71 here.
        int category;
        const char* text;
        int code;
    } cases[] = {
        {"good", good, 0, "none", 1},
        {"nothing", QByteArray(), 3, "no reply", 44},
        {"exception 2", withCrc(bytes({0x01, 0x83, 0x02})), 0, "exception 2 illegal data address", 71},
        {"exception 6 after its frame", withCrc(bytes({0x01, 0x83, 0x06})) + bytes({0x55}), 12,
         "exception 6 slave device busy", 71},
        {"exception with a bad CRC", bytes({0x01, 0x83, 0x02, 0x00, 0x00}), 0, "5 bytes, 9 expected", 71},
        {"exception from another station", withCrc(bytes({0x02, 0x83, 0x02})), 0, "5 bytes, 9 expected", 71},
        {"exception to another function", withCrc(bytes({0x01, 0x81, 0x02})), 0, "5 bytes, 9 expected", 71},
        {"bad CRC", badCrc, 11, "bad CRC", 22},
        {"cut short", good.left(7), -1, "7 bytes, 9 expected", 71},
        {"echo and the reply's start", (read + good).left(9), 0, "echo of the request before the reply: give --echo", 11},
        {"echo and the whole reply", read + good, 2, "echo of the request before the reply: give --echo", 73},
        {"echo alone", read, 0, "echo of the request before the reply: give --echo", 71},
        {"six bytes of the echo", read.left(6), 0, "echo of the request before the reply: give --echo", 71},
        {"five bytes of the echo say too little", read.left(5), 0, "5 bytes, 9 expected", 71},
    };
    for (const auto& c : cases) {
        // The one cause feeds both checks, so the text for the user and the driver's number can't
        // come from different readings of the reply.
        const ReplyCause cause = diagnoseReply(read, c.reply, 9);
        EXPECT_EQ(causeText(cause), c.text) << "case: " << c.name;
        EXPECT_EQ(driverCodeOf(cause, c.category), c.code) << "case: " << c.name;
    }
}

TEST(HostReplyCause, TraceNamesTheCauseBesideTheCode)
{
    Exchange exchange;
    exchange.request = qxtest::withCrc(bytes({0x01, 0x03, 0x02, 0x00, 0x00, 0x01}));
    exchange.replyLength = 7;
    exchange.reply = qxtest::withCrc(bytes({0x01, 0x83, 0x02}));
    // Filled in by hand to agree with the exchange above: exception 2, five bytes received, seven
    // expected for one register.
    exchange.cause = ReplyCause{CauseKind::Exception, 2, 5, 7};
    // With a result of 0 and a failed cause, the line must say that a retry follows, and the code
    // in brackets has to come from the cause, as the result holds none.
    exchange.result = 0;
    EXPECT_TRUE(traceLines(exchange).contains(
        QLatin1String("=> failed: exception 2 illegal data address [71 wrong length (category 0)], will retry")))
        << traceLines(exchange).toStdString();
    // A result other than 0 ends the exchange: the line now says "given up" and shows 73, whose
    // last digit is category 2 plus one. The cause is unchanged, so its text stays the same.
    exchange.result = 73;
    exchange.var.category = 2;
    EXPECT_TRUE(traceLines(exchange).contains(
        QLatin1String("=> given up: exception 2 illegal data address [73 wrong length (category 2)]")))
        << traceLines(exchange).toStdString();
}

TEST(HostLineTiming, ReplyWaitFollowsBaudFrameAndOverride)
{
    LineSettings settings;
    settings.baud = 9600;
    settings.parity = 'E';
    settings.stopBits = 1;
    const LineTiming even(settings);
    // One start bit, eight data bits, the parity bit and one stop bit.
    EXPECT_EQ(even.bitsPerCharacter(), 11);
    EXPECT_EQ(even.characterTime().count(), 1145833) << "11 bits at 9600 baud, in ns";
    // Three and a half characters. Multiplying before the division keeps the half: 1145833 * 7 / 2
    // is 4010415 ns, whereas 7 / 2 taken first would give 3.
    EXPECT_EQ(even.frameSilence().count(), 1145833 * 7 / 2);
    // 9 reply bytes, the silence before them, and the station's turnaround.
    EXPECT_EQ(even.replyTimeout(9),
              even.transmissionTime(9) + even.frameSilence() + std::chrono::milliseconds(kTurnaroundMs));
    EXPECT_GE(kTurnaroundMs, 200) << "a PLC that answers at the end of a 100 ms scan, and margin";

    // LineTiming is built anew from the changed settings for each check. Without parity, a second
    // stop bit fills the place of the parity bit, so the character keeps 11 bits; with one stop
    // bit it drops to 10.
    settings.parity = 'N';
    settings.stopBits = 2;
    EXPECT_EQ(LineTiming(settings).bitsPerCharacter(), 11);
    settings.stopBits = 1;
    EXPECT_EQ(LineTiming(settings).bitsPerCharacter(), 10);

    // A timeout that is set replaces the whole sum of transmission, silence and turnaround; it is
    // not added to it.
    settings.timeoutMs = 300;
    EXPECT_EQ(LineTiming(settings).replyTimeout(9), std::chrono::milliseconds(300));
}

} // namespace
