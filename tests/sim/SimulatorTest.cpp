// The simulator core on a real pseudo-terminal: its memory seen through a
// Modbus master, multi-drop stations, the injected faults, bad input.
#include "SimTestLine.h"

#include "support/Succeeded.h"
#include "tools/qx-sim/Simulator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <future>
#include <memory>
#include <random>

using namespace simtest;
using qx::RegisterArea;
using qx::kRegisterAreas;
using qx::sim::FaultCounts;
using qx::sim::FaultRates;
using qx::sim::SimConfig;
using qx::sim::Simulator;

namespace {

// Runs one simulator on a pseudo-terminal and gives each test three views of it: `line` for raw
// bytes, a Master opened on the same device path, and `sim` for direct access to memory, counters
// and faults. serve() has to come first, since both pointers are empty before it. The line and a
// master read the same terminal, so a byte taken by one is gone for the other; the tests let one
// of them finish before the other reads.
class SimulatorTest : public ::testing::Test {
protected:
    // Opens a pseudo-terminal and serves it; the test fails at once otherwise.
    void serve(SimConfig config = SimConfig(), qx::tools::LineSettings format = qx::tools::LineSettings())
    {
        sim = std::make_unique<Simulator>(config);
        // The order matters: start() refuses a simulator without a line, and the raw line below
        // needs the device path of the opened pseudo-terminal.
        ASSERT_TRUE(qxtest::succeeded(sim->openPty(format)));
        ASSERT_TRUE(qxtest::succeeded(sim->start()));
        line = std::make_unique<RawLine>(sim->devicePath());
        ASSERT_TRUE(line->isOpen());
    }

    // Waits until the simulator has dealt with `requests` well-formed requests.
    bool served(std::uint64_t requests)
    {
        // The counter runs from the start of the simulator, so callers pass a total and not an
        // increment. Bad frames and requests for stations not served have counters of their own
        // and do not move this one.
        return eventually([&] { return sim->counts().requests >= requests; });
    }

    std::unique_ptr<Simulator> sim;
    // Declared after `sim` and so destroyed before it: the host's end closes while the simulator
    // still exists.
    std::unique_ptr<RawLine> line;
};

const RegisterArea& area(const char* name)
{
    // The name must be that of a known area, because the result of the lookup is dereferenced
    // unchecked.
    return *qx::findArea(QString::fromUtf8(name));
}

// Every area through a libmodbus master: values placed in the memory at both
// ends of the area are read at the area's Modbus base, and writes land in the
// memory for the writable areas, while X and AI refuse writes (exception 2).
class EveryArea : public SimulatorTest, public ::testing::WithParamInterface<RegisterArea> {};

TEST_P(EveryArea, IsReadAndWrittenAtItsModbusBase)
{
    serve();
    Master master(sim->devicePath(), 1);
    ASSERT_TRUE(master.get()) << modbus_strerror(errno);
    const RegisterArea& a = GetParam();
    // Areas count from 0, so the last address is one below the capacity.
    const int last = a.capacity - 1;
    if (a.isBit()) {
        ASSERT_TRUE(sim->setBit(1, a, 0, true));
        ASSERT_TRUE(sim->setBit(1, a, last, true));
        std::uint8_t bits[2] = {0, 0};
        // Two bits are read although only the first was set: the second has to come back 0, which
        // shows that the bits are packed in the right order and that address 0 did not spill into
        // its neighbour.
        ASSERT_EQ(modbus_read_bits(master.get(), a.modbusBase, 2, bits), 2) << modbus_strerror(errno);
        EXPECT_EQ(bits[0], 1);
        EXPECT_EQ(bits[1], 0);
        // Ends exactly on the area's last bit. Reading one address further could touch the next
        // area or a gap and be refused for that reason.
        ASSERT_EQ(modbus_read_bits(master.get(), a.modbusBase + last - 1, 2, bits), 2);
        EXPECT_EQ(bits[0], 0);
        EXPECT_EQ(bits[1], 1);
        // Address 5 has not been set before, so a refused write can be told by the bit still being
        // false.
        const int written = modbus_write_bit(master.get(), a.modbusBase + 5, 1);
        if (a.writable()) {
            EXPECT_EQ(written, 1) << modbus_strerror(errno);
            EXPECT_TRUE(sim->bit(1, a, 5));
        } else {
            EXPECT_EQ(written, -1);
            // EMBXILADD is the errno libmodbus sets for a reply with exception 2, illegal data
            // address.
            EXPECT_EQ(errno, EMBXILADD);
            EXPECT_FALSE(sim->bit(1, a, 5));
        }
    } else {
        ASSERT_TRUE(sim->setWord(1, a, 0, 0xA55A));
        ASSERT_TRUE(sim->setWord(1, a, last, 0x1234));
        std::uint16_t words[2] = {0, 0};
        ASSERT_EQ(modbus_read_registers(master.get(), a.modbusBase, 1, words), 1) << modbus_strerror(errno);
        EXPECT_EQ(words[0], 0xA55A);
        ASSERT_EQ(modbus_read_registers(master.get(), a.modbusBase + last - 1, 2, words), 2);
        EXPECT_EQ(words[0], 0);
        EXPECT_EQ(words[1], 0x1234);
        const std::uint16_t values[2] = {0xBEEF, 0x0102};
        const int single = modbus_write_register(master.get(), a.modbusBase + 3, 0x7777);
        // Both writes run before any check, so the errno looked at below belongs to this second
        // one. The single write of a read-only area is checked by its return value and by the word
        // still being 0.
        const int multiple = modbus_write_registers(master.get(), a.modbusBase + 4, 2, values);
        if (a.writable()) {
            EXPECT_EQ(single, 1) << modbus_strerror(errno);
            EXPECT_EQ(multiple, 2) << modbus_strerror(errno);
            EXPECT_EQ(sim->word(1, a, 3), 0x7777);
            EXPECT_EQ(sim->word(1, a, 4), 0xBEEF);
            EXPECT_EQ(sim->word(1, a, 5), 0x0102);
        } else {
            EXPECT_EQ(single, -1);
            EXPECT_EQ(multiple, -1);
            EXPECT_EQ(errno, EMBXILADD);
            EXPECT_EQ(sim->word(1, a, 3), 0);
        }
    }
    // A refused write is still a well-formed request: exceptions must not count as bad frames.
    EXPECT_EQ(sim->counts().badFrames, 0u);
}

INSTANTIATE_TEST_SUITE_P(Areas, EveryArea, ::testing::ValuesIn(kRegisterAreas), CaseNames());

// Modbus addresses that belong to no area are refused with exception 2;
// areas whose ranges touch read on from one into the next.
struct AddressCase {
    const char* name;
    bool coils;
    int address;
    int count;
    // True if the read must return all `count` values, false if it must fail with exception 2.
    bool served;
};

class AreaEdges : public SimulatorTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AreaEdges, AddressesOutsideTheAreasAreRefused)
{
    serve();
    Master master(sim->devicePath(), 1);
    ASSERT_TRUE(master.get());
    const AddressCase& c = GetParam();
    // The buffers limit the table: a row may ask for at most 16 coils or 8 registers.
    std::uint8_t bits[16];
    std::uint16_t words[8];
    const int got = c.coils ? modbus_read_bits(master.get(), c.address, c.count, bits)
                            : modbus_read_registers(master.get(), c.address, c.count, words);
    if (c.served) {
        EXPECT_EQ(got, c.count) << modbus_strerror(errno);
    } else {
        EXPECT_EQ(got, -1);
        EXPECT_EQ(errno, EMBXILADD) << modbus_strerror(errno);
    }
}

// The served rows straddle a border. V starts at 512 and has 14848 words, so it ends at 15359;
// four registers from 15358 are V's last two words and the first two of TCV. The coils from 1016
// to 1031 leave X after 1023, and the whole read is refused although its first half exists.
INSTANTIATE_TEST_SUITE_P(Addresses, AreaEdges,
                         ::testing::Values(AddressCase{"coil after X", true, 1024, 1, false},
                                           AddressCase{"coils from X's end into the gap", true, 1016, 16, false},
                                           AddressCase{"coil before SM", true, 16895, 1, false},
                                           AddressCase{"coil past S", true, 30720, 1, false},
                                           AddressCase{"coils from M's end into T", true, 15352, 16, true},
                                           AddressCase{"register between CCV and SV", false, 16640, 1, false},
                                           AddressCase{"registers past SV", false, 17660, 8, false},
                                           AddressCase{"registers from V's end into TCV", false, 15358, 4, true}),
                         CaseNames());

// A write that reaches into an input area is refused as a whole.
TEST_F(SimulatorTest, WritesIntoAnInputAreaAreRefusedWhole)
{
    serve();
    Master master(sim->devicePath(), 1);
    ASSERT_TRUE(master.get());
    const std::uint8_t on[2] = {1, 1};
    EXPECT_EQ(modbus_write_bits(master.get(), 1023, 2, on), -1);
    EXPECT_EQ(modbus_write_register(master.get(), area("SV").modbusBase + 256, 1), -1);
}

// Appends the characters without a terminating zero, so a frame's byte count can be worked out
// from the length of the text.
Bytes withText(Bytes bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Functions the PLC does not have get exception 1 (illegal function) once
// the frame has ended, those of unknown layout at the silence after them;
// the input functions and bad quantities or values are refused as libmodbus
// refuses them; report slave ID names the PLC.
const std::string kIdentity = "QX series PLC (simulated)";

struct ReplyCase {
    const char* name;
    // Both frames are complete, with the station in front and the CRC at the end.
    Bytes request;
    Bytes reply;
};

class OtherFunctions : public SimulatorTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(OtherFunctions, GetExceptionsAndTheIdentity)
{
    serve();
    ASSERT_TRUE(line->send(GetParam().request));
    // receive() stops once enough bytes are there but returns all that its last read brought, so
    // surplus bytes that came along with the reply make the comparison fail too.
    EXPECT_EQ(hex(line->receive(GetParam().reply.size())), hex(GetParam().reply));
    EXPECT_EQ(sim->counts().badFrames, 0u);
}

// An exception reply repeats the function with its top bit set, followed by the code: 0x2B becomes
// 0xAB, 0x64 becomes 0xE4. The register count 0x7E is 126, one more than the 125 Modbus allows in
// a read, and a single coil takes only 0xFF00 or 0x0000, so both get code 3. The identity's byte
// count is its 25 characters plus the ID and the run status, 27 in all.
INSTANTIATE_TEST_SUITE_P(
    Functions, OtherFunctions,
    ::testing::Values(
        ReplyCase{"read exception status", withCrc({0x01, 0x07}), withCrc({0x01, 0x87, 0x01})},
        ReplyCase{"diagnostics, return query data", withCrc({0x01, 0x08, 0x00, 0x00, 0xA5, 0x37}),
                  withCrc({0x01, 0x88, 0x01})},
        ReplyCase{"device identification", withCrc({0x01, 0x2B, 0x0E, 0x01, 0x00}), withCrc({0x01, 0xAB, 0x01})},
        ReplyCase{"unknown function", withCrc({0x01, 0x41}), withCrc({0x01, 0xC1, 0x01})},
        ReplyCase{"unknown function with data", withCrc({0x01, 0x64, 0x01, 0x02, 0x03}), withCrc({0x01, 0xE4, 0x01})},
        ReplyCase{"report slave ID", withCrc({0x01, 0x11}),
                  withCrc(withText({0x01, 0x11, static_cast<std::uint8_t>(kIdentity.size() + 2), 0x01, 0xFF},
                                   kIdentity))},
        ReplyCase{"discrete inputs", withCrc({0x01, 0x02, 0x00, 0x00, 0x00, 0x08}), withCrc({0x01, 0x82, 0x02})},
        ReplyCase{"input registers", withCrc({0x01, 0x04, 0x00, 0x00, 0x00, 0x01}), withCrc({0x01, 0x84, 0x02})},
        ReplyCase{"too many registers", withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x7E}), withCrc({0x01, 0x83, 0x03})},
        ReplyCase{"coil value neither on nor off", withCrc({0x01, 0x05, 0x06, 0x00, 0x12, 0x34}),
                  withCrc({0x01, 0x85, 0x03})}),
    CaseNames());

// A libmodbus master reads the PLC's identity with report slave ID.
TEST_F(SimulatorTest, AMasterReadsTheIdentity)
{
    serve();
    const std::string& identity = kIdentity;
    Master master(sim->devicePath(), 1);
    ASSERT_TRUE(master.get());
    std::uint8_t id[64] = {};
    // libmodbus returns the number of data bytes: the slave ID, the run status and then the text,
    // which is why the text is compared from id + 2.
    ASSERT_EQ(modbus_report_slave_id(master.get(), sizeof id, id), static_cast<int>(identity.size() + 2))
        << modbus_strerror(errno);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(id + 2), identity.size()), identity);
}

// An unknown function with a bad CRC is a bad frame: no reply.
TEST_F(SimulatorTest, AnUnknownFunctionWithABadCrcIsNotAnswered)
{
    serve();
    Bytes badCrc = withCrc({0x01, 0x08, 0x00, 0x00, 0xA5, 0x37});
    // Flips a bit in the last byte, the high byte of the CRC, and leaves the rest of the frame
    // intact.
    badCrc.back() ^= 0x80;
    ASSERT_TRUE(line->send(badCrc));
    // The end of a frame with this function is known only from the silence after it. Sending the
    // next request before the bad frame is counted could join the two into one.
    ASSERT_TRUE(eventually([&] { return sim->counts().badFrames == 1; }));
    // The request for 126 registers below is answered with exception 3. That reply serves as the
    // end mark: an answer to the bad frame would stand in front of it.
    const Bytes tail = withCrc({0x01, 0x83, 0x03});
    ASSERT_TRUE(line->send(withCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x7E})));
    EXPECT_EQ(hex(line->receiveUntil(tail)), "") << "nothing before the next reply";
}

// Paced, an exchange takes at least its time on a real line: the request's
// characters, the frame gap, then the reply's characters one after another
// (and the turnaround when there is one), counted from the request's send.
struct PaceCase {
    const char* name;
    qx::tools::LineSettings format;
    int turnaroundMs;
    // Expected time of one character, start, parity and stop bits included, in whole nanoseconds
    // rounded down.
    long long characterNs;
    // Expected silence that ends a frame, without the turnaround.
    long long gapNs;
};

class Paced : public SimulatorTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(Paced, RepliesKeepTheLineTime)
{
    using Clock = std::chrono::steady_clock;
    const Bytes request = withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x02});
    // Station, function, byte count, four data bytes for two registers, and two CRC bytes.
    const std::size_t replyLength = 9;
    const PaceCase& c = GetParam();
    SimConfig config;
    config.paced = true;
    config.turnaroundMs = c.turnaroundMs;
    serve(config, c.format);
    // Checks the format's own arithmetic against the table first, so that a wrong character time
    // or gap is not mistaken for wrong pacing below.
    ASSERT_EQ(c.format.characterTime().count(), c.characterNs);
    ASSERT_EQ(c.format.frameSilence().count(), c.gapNs);

    // Taken before the write, so the measured times can only come out too long, and the lower
    // bounds below hold however late the test thread is scheduled.
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(line->send(request));
    Bytes reply;
    Clock::time_point first{};
    while (reply.size() < replyLength && Clock::now() - sent < std::chrono::seconds(2)) {
        // Asks for one byte at a time, so that the arrival of the first can be timed apart from
        // that of the last. The loop gives up after about two seconds.
        const Bytes more = line->receive(1, 100);
        if (reply.empty() && !more.empty())
            first = Clock::now();
        reply.insert(reply.end(), more.begin(), more.end());
    }
    const Clock::time_point last = Clock::now();
    ASSERT_EQ(reply.size(), replyLength) << hex(reply);

    const auto character = std::chrono::nanoseconds(c.characterNs);
    const auto gap = std::chrono::nanoseconds(c.gapNs) + std::chrono::milliseconds(c.turnaroundMs);
    const auto requestTime = character * static_cast<long long>(request.size());
    // At 9600 8N1 the request takes 8 x 1.042 ms and the gap 3.646 ms, so the first character is
    // complete after 13.02 ms at the earliest and the ninth after 21.35 ms. There is no upper
    // bound, as a loaded machine may add any delay.
    EXPECT_GE(first - sent, requestTime + gap + character);
    EXPECT_GE(last - sent, requestTime + gap + character * static_cast<long long>(replyLength))
        << "the reply's characters follow one another a character time apart";
    ASSERT_TRUE(served(1));
    // The counted line time holds two frame gaps and the 17 characters of request and reply, but
    // not the turnaround. At 9600 8N1 that is 2 x 3645831 + 17 x 1041666 = 24999984 ns.
    EXPECT_EQ(sim->counts().lineTimeNs,
              static_cast<std::uint64_t>(2 * c.gapNs + c.characterNs * static_cast<long long>(request.size() + replyLength)));
}

INSTANTIATE_TEST_SUITE_P(Formats, Paced,
                         ::testing::Values(PaceCase{"9600 8N1", {9600, 'N', 1}, 0, 1041666, 3645831},
                                           PaceCase{"9600 8E1, 11 bits", {9600, 'E', 1}, 0, 1145833, 4010415},
                                           PaceCase{"19200 8N2 with a 15 ms turnaround", {19200, 'N', 2}, 15, 572916,
                                                    2005206},
                                           PaceCase{"115200 8N1, a fixed gap", {115200, 'N', 1}, 0, 86805, 1750000}),
                         CaseNames());

// --pattern memory: every area of every station, read through the master,
// holds patternBit/patternWord, which tell apart areas and stations at the
// same address; without it the memory is zero.
TEST_F(SimulatorTest, PatternMemoryIsWhatPatternFunctionsGive)
{
    SimConfig config;
    config.stations = {1, 7};
    config.pattern = true;
    serve(config);
    Master master(sim->devicePath(), 1);
    ASSERT_TRUE(master.get());
    for (int station : config.stations) {
        master.setStation(station);
        for (const RegisterArea& a : kRegisterAreas) {
            SCOPED_TRACE(std::string(a.name) + " station " + std::to_string(station));
            // Reads the last 16 addresses, so the end of the area is covered as well; this needs a
            // capacity of at least 16.
            const int first = a.capacity - 16;
            if (a.isBit()) {
                std::uint8_t bits[16];
                ASSERT_EQ(modbus_read_bits(master.get(), a.modbusBase + first, 16, bits), 16);
                for (int i = 0; i < 16; ++i)
                    EXPECT_EQ(bits[i] != 0, qx::sim::patternBit(station, a, first + i)) << "address " << first + i;
            } else {
                std::uint16_t words[16];
                ASSERT_EQ(modbus_read_registers(master.get(), a.modbusBase + first, 16, words), 16);
                for (int i = 0; i < 16; ++i)
                    EXPECT_EQ(words[i], qx::sim::patternWord(station, a, first + i)) << "address " << first + i;
            }
        }
    }
    std::vector<std::uint16_t> atZero;
    for (const RegisterArea& a : kRegisterAreas) {
        if (!a.isBit())
            atZero.push_back(qx::sim::patternWord(1, a, 0));
    }
    // std::unique drops only neighbouring duplicates, so the words are sorted first. It returns
    // the end of the range exactly when no two areas have the same word at address 0.
    std::sort(atZero.begin(), atZero.end());
    EXPECT_EQ(std::unique(atZero.begin(), atZero.end()), atZero.end()) << "two word areas share a pattern";
    EXPECT_NE(qx::sim::patternWord(1, area("V"), 9), qx::sim::patternWord(7, area("V"), 9));

    // This simulator has no line and is not started: the memory can be read without either.
    Simulator plain{SimConfig()};
    EXPECT_EQ(plain.word(1, "V", 9), 0);
    EXPECT_FALSE(plain.bit(1, "Y", 0));
}

// Several stations on one line keep their own memory; a request to a station
// that is not served gets no reply at all, so the next reply on the line is
// the one to the request after it.
TEST_F(SimulatorTest, StationsOnOneLineKeepApartAndOthersStaySilent)
{
    SimConfig config;
    config.stations = {1, 2};
    serve(config);
    sim->setWord(1, "V", 0, 0x1111);
    sim->setWord(2, "V", 0, 0x2222);
    Master master(sim->devicePath(), 2);
    ASSERT_TRUE(master.get());
    std::uint16_t word = 0;
    // Register 0x200 is the Modbus base of V. Both stations have a different word there, so the
    // value shows whose memory answered.
    ASSERT_EQ(modbus_read_registers(master.get(), 0x200, 1, &word), 1);
    EXPECT_EQ(word, 0x2222);
    ASSERT_EQ(modbus_write_register(master.get(), 0x201, 0x4242), 1);
    EXPECT_EQ(sim->word(2, "V", 1), 0x4242);
    EXPECT_EQ(sim->word(1, "V", 1), 0);
    master.setStation(1);
    ASSERT_EQ(modbus_read_registers(master.get(), 0x200, 1, &word), 1);
    EXPECT_EQ(word, 0x1111);

    // The master's own exchanges have already been counted, so the wait further down has to start
    // from here.
    const std::uint64_t before = sim->counts().requests;
    // Sent without waiting for anything in between, as no reply will ever mark the end of this
    // request.
    ASSERT_TRUE(line->send(withCrc({0x03, 0x03, 0x02, 0x00, 0x00, 0x01}))); // station 3
    ASSERT_TRUE(line->send(withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x01})));
    // An answer from station 3 would arrive first and take the place of these seven bytes.
    EXPECT_EQ(hex(line->receive(7)), hex(withCrc({0x01, 0x03, 0x02, 0x11, 0x11})));
    // Only the second request raises this counter; the one for station 3 goes to otherStation.
    ASSERT_TRUE(served(before + 1));
    EXPECT_EQ(sim->counts().otherStation, 1u);
}

// A broadcast write changes every station's memory and is never answered.
TEST_F(SimulatorTest, BroadcastWritesEveryStationWithoutReply)
{
    SimConfig config;
    config.stations = {1, 2, 3};
    serve(config);
    ASSERT_TRUE(line->send(withCrc({0x00, 0x06, 0x02, 0x05, 0xBE, 0xEF})));              // V5 = 0xBEEF
    // A broadcast has no reply to wait for, so the request counter is the only sign that the
    // memory has been written. Each write is waited for before the next is sent.
    ASSERT_TRUE(served(1));
    ASSERT_TRUE(line->send(withCrc({0x00, 0x10, 0x01, 0x00, 0x00, 0x02, 0x04, 0x12, 0x34, 0xAB, 0xCD}))); // AQ0..1
    ASSERT_TRUE(served(2));
    ASSERT_TRUE(line->send(withCrc({0x00, 0x05, 0x06, 0x07, 0xFF, 0x00})));              // Y7 on
    ASSERT_TRUE(served(3));
    for (int station : config.stations) {
        SCOPED_TRACE(station);
        EXPECT_EQ(sim->word(station, "V", 5), 0xBEEF);
        EXPECT_EQ(sim->word(station, "AQ", 0), 0x1234);
        EXPECT_EQ(sim->word(station, "AQ", 1), 0xABCD);
        EXPECT_TRUE(sim->bit(station, "Y", 7));
    }
    EXPECT_EQ(sim->counts().replies, 0u);
    // Nothing came before the reply to the next request.
    ASSERT_TRUE(line->send(withCrc({0x02, 0x03, 0x02, 0x05, 0x00, 0x01})));
    // Comparing from the first byte on shows that none of the three broadcasts left a reply
    // waiting in the terminal.
    EXPECT_EQ(hex(line->receive(7)), hex(withCrc({0x02, 0x03, 0x02, 0xBE, 0xEF})));
}

// The line is raw: bytes that a terminal would translate, swallow or act on
// (CR, LF, XON, XOFF, ^C, DEL) travel unchanged both ways.
TEST_F(SimulatorTest, LineCarriesEveryByteUnchanged)
{
    serve();
    // The address 0x020D is V13, so a CR travels in the header as well as in the data, and the
    // reply, which repeats the address, carries it back.
    const Bytes write = withCrc({0x01, 0x10, 0x02, 0x0D, 0x00, 0x03, 0x06, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F});
    ASSERT_TRUE(line->send(write));
    EXPECT_EQ(hex(line->receive(8)), hex(withCrc({0x01, 0x10, 0x02, 0x0D, 0x00, 0x03})));
    EXPECT_EQ(sim->word(1, "V", 13), 0x0D0A);
    EXPECT_EQ(sim->word(1, "V", 14), 0x1113);
    EXPECT_EQ(sim->word(1, "V", 15), 0x037F);
    // Reading the words back sends the same special bytes in the other direction, from the
    // simulator to the host.
    ASSERT_TRUE(line->send(withCrc({0x01, 0x03, 0x02, 0x0D, 0x00, 0x03})));
    EXPECT_EQ(hex(line->receive(11)), hex(withCrc({0x01, 0x03, 0x06, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F})));
}

// Each fault at probability 1, on a read of V0..1 (reply 01 03 04 12 34 56 78
// CRC), and a clean reply again once the fault is switched off.
struct FaultCase {
    const char* name;
    // Pointers to members let one test body set the rate and read the counter of whichever fault
    // the row names.
    double FaultRates::*rate;
    std::uint64_t FaultCounts::*count;
    // Checks the bytes that arrived against the good reply.
    void (*check)(const Bytes& got, const Bytes& good);
};

// GoogleTest finds this overload through the argument's namespace and prints the case by its name;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class FaultTest : public SimulatorTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, InjectedAtFullRate)
{
    const FaultCase& c = GetParam();
    serve();
    sim->setWord(1, "V", 0, 0x1234);
    sim->setWord(1, "V", 1, 0x5678);
    const Bytes request = withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x02});
    const Bytes good = withCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78});
    FaultRates rates;
    rates.*c.rate = 1.0;
    // Set for every row, but it matters only where the delay rate is 1.
    rates.delayMs = 300;
    sim->setFaults(rates);

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(line->send(request));
    // The delayed reply has to be read here, while the clock is watched: nothing within the first
    // 100 ms, then the good reply, no sooner than 300 ms after the request. The other rows leave
    // their bytes for receiveUntil() below.
    if (c.rate == &FaultRates::delay) {
        EXPECT_EQ(hex(line->receive(good.size(), 100)), "") << "a delayed reply came early";
        EXPECT_EQ(hex(line->receive(good.size())), hex(good));
        EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));
    }
    // The faults are switched off further down. Doing that before the first request has been dealt
    // with could let its reply through undamaged.
    ASSERT_TRUE(served(1));
    const FaultCounts counts = sim->counts();
    EXPECT_EQ(counts.*c.count, 1u);
    EXPECT_EQ(counts.noReply + counts.badCrc + counts.truncated + counts.garbage + counts.exception + counts.delay, 1u)
        << "one fault only";

    // With the faults off the reply to a read of three words is clean; what
    // came before it is what the fault made of the first reply.
    sim->setFaults(FaultRates());
    // Three words instead of two give a reply with another byte count, so the end mark cannot be
    // confused with the first reply, whatever the fault did to it. V2 was not set and reads 0.
    ASSERT_TRUE(line->send(withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x03})));
    const Bytes got = line->receiveUntil(withCrc({0x01, 0x03, 0x06, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00}));
    if (c.check)
        c.check(got, good);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, FaultTest,
    ::testing::Values(
        FaultCase{"noReply", &FaultRates::noReply, &FaultCounts::noReply,
                  [](const Bytes& got, const Bytes&) { EXPECT_EQ(hex(got), ""); }},
        FaultCase{"badCrc", &FaultRates::badCrc, &FaultCounts::badCrc,
                  [](const Bytes& got, const Bytes& good) {
                      ASSERT_EQ(got.size(), good.size()) << hex(got);
                      // Only the last two bytes may differ: the data must arrive intact, with a
                      // CRC that does not fit it.
                      EXPECT_EQ(hex(Bytes(got.begin(), got.end() - 2)), hex(Bytes(good.begin(), good.end() - 2)));
                      EXPECT_NE(hex(got), hex(good));
                  }},
        FaultCase{"truncated", &FaultRates::truncated, &FaultCounts::truncated,
                  [](const Bytes& got, const Bytes& good) {
                      // At least one byte and at least one too few, and what arrived must be the
                      // beginning of the good reply.
                      ASSERT_GE(got.size(), 1u);
                      ASSERT_LT(got.size(), good.size());
                      EXPECT_EQ(hex(got), hex(Bytes(good.begin(), good.begin() + static_cast<long>(got.size()))));
                  }},
        FaultCase{"garbage", &FaultRates::garbage, &FaultCounts::garbage,
                  [](const Bytes& got, const Bytes& good) {
                      ASSERT_GT(got.size(), good.size());
                      // The garbage is one to eight bytes long and follows a complete good reply.
                      ASSERT_LE(got.size(), good.size() + 8);
                      EXPECT_EQ(hex(Bytes(got.begin(), got.begin() + static_cast<long>(good.size()))), hex(good));
                  }},
        FaultCase{"exception", &FaultRates::exception, &FaultCounts::exception,
                  [](const Bytes& got, const Bytes&) { EXPECT_EQ(hex(got), hex(withCrc({0x01, 0x83, 0x06}))); }},
        FaultCase{"delay", &FaultRates::delay, &FaultCounts::delay, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

// A dropped reply still serves its request; an exception leaves memory as it was.
TEST_F(SimulatorTest, DroppedReplyServesExceptionRefuses)
{
    serve();
    FaultRates rates;
    rates.noReply = 1;
    sim->setFaults(rates);
    ASSERT_TRUE(line->send(withCrc({0x01, 0x06, 0x02, 0x00, 0x00, 0x2A})));
    ASSERT_TRUE(served(1));
    // 0x2A is 42: the write took effect although the master saw no answer.
    EXPECT_EQ(sim->word(1, "V", 0), 42);
    // Starting from fresh rates clears noReply; otherwise both faults would be set at once and the
    // exception might not be sent.
    rates = FaultRates();
    rates.exception = 1;
    sim->setFaults(rates);
    ASSERT_TRUE(line->send(withCrc({0x01, 0x06, 0x02, 0x00, 0x00, 0x07})));
    EXPECT_EQ(hex(line->receive(5)), hex(withCrc({0x01, 0x86, 0x06})));
    // Still 42 and not 7, so the exception was raised in place of the write, not after it.
    EXPECT_EQ(sim->word(1, "V", 0), 42);
}

// Bad input on the line gets no reply and is dropped up to the next silence;
// the request after it is answered as usual.
struct BadFrameCase {
    const char* name;
    Bytes bytes;
};

class BadFrames : public SimulatorTest, public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(BadFrames, AreDroppedAndTheLineRecovers)
{
    serve();
    const Bytes request = withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x01});
    const Bytes good = withCrc({0x01, 0x03, 0x02, 0x00, 0x00});
    ASSERT_TRUE(line->send(GetParam().bytes));
    // Bad input is dropped up to the next silence, so a request sent too early would be dropped
    // with it. The counter shows that the simulator is ready for a new frame.
    ASSERT_TRUE(eventually([&] { return sim->counts().badFrames == 1; }));
    ASSERT_TRUE(line->send(request));
    EXPECT_EQ(hex(line->receive(good.size())), hex(good));
    ASSERT_TRUE(served(1));
    EXPECT_EQ(sim->counts().replies, 1u);
    // Still one: the bad input counts as a single frame even when it is 300 bytes long, and
    // nothing of it spoiled the request.
    EXPECT_EQ(sim->counts().badFrames, 1u);
}

Bytes withBadCrc(Bytes frame)
{
    frame = withCrc(frame);
    // Changes one bit in the high byte of the CRC, so every other byte remains that of a valid
    // request.
    frame.back() ^= 0x01;
    return frame;
}

// The CRC is right for the frame without the extra byte. With a function of unknown layout the
// frame reaches up to the silence, so the byte belongs to it and the check fails.
Bytes withByteAfterCrc(Bytes frame)
{
    frame = withCrc(frame);
    frame.push_back(0x44);
    return frame;
}

// The byte count 0xF0 announces 240 data bytes where one register needs two, under a correct CRC.
// The 300 bytes exceed the 256 that an RTU frame may have.
INSTANTIATE_TEST_SUITE_P(
    Frames, BadFrames,
    ::testing::Values(
        BadFrameCase{"bad CRC", withBadCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x01})},
        BadFrameCase{"cut short", {0x01, 0x03, 0x02, 0x00}}, BadFrameCase{"one byte", {0x01}},
        BadFrameCase{"noise", {0x01, 0x99, 0xFE, 0x00, 0x13, 0x37, 0x42}},
        BadFrameCase{"byte count beyond the frame", withCrc({0x01, 0x10, 0x02, 0x00, 0x00, 0x01, 0xF0, 0x00, 0x01})},
        BadFrameCase{"longer than any frame", Bytes(300, 0x01)},
        BadFrameCase{"a byte after the CRC of a request of unknown layout",
                     withByteAfterCrc({0x01, 0x2B, 0x0E, 0x01, 0x00})}),
    CaseNames());

// Random frames, half of them with a good CRC (any function, station and
// length, broadcasts too), never stop the server or make it answer wrongly
// afterwards.
TEST_F(SimulatorTest, RandomFramesNeverStopTheServer)
{
    SimConfig config;
    config.stations = {1, 2};
    serve(config);
    // A fixed seed produces the same 400 frames on every run, so a failure can be repeated.
    std::mt19937 random(11);
    const auto byte = [&random] { return static_cast<std::uint8_t>(random() % 256); };
    // A frame ends up in one of these three counters, whichever way it was judged, so a rise of
    // the sum means that the simulator has finished with it.
    const auto total = [this] {
        const FaultCounts c = sim->counts();
        return c.requests + c.badFrames + c.otherStation;
    };
    for (int i = 0; i < 400; ++i) {
        // The station is 0 to 3: a broadcast, the two served stations or one that is not served.
        // Half of the functions are drawn below 24, where the standard ones lie, the others from
        // all byte values. Two thirds of the lengths are below 12, the rest run up to 299.
        Bytes frame{static_cast<std::uint8_t>(random() % 4), static_cast<std::uint8_t>(random() % 2 ? random() % 24 : byte())};
        const std::size_t length = random() % 3 ? random() % 12 : random() % 300;
        for (std::size_t k = 0; k < length; ++k)
            frame.push_back(byte());
        if (random() % 2)
            frame = withCrc(frame);
        const std::uint64_t before = total();
        ASSERT_TRUE(line->send(frame));
        // The result is not checked: a frame that moves no counter costs 200 ms and the loop goes
        // on.
        eventually([&] { return total() > before; }, std::chrono::milliseconds(200));
        // Discards the replies so that they do not pile up in the terminal over 400 rounds.
        line->available();
    }
    ASSERT_TRUE(sim->running());
    // Random writes may have changed this word, so it is set to a known value after the last of
    // them.
    sim->setWord(2, "V", 0, 0x2468);
    const Bytes request = withCrc({0x02, 0x03, 0x02, 0x00, 0x00, 0x01});
    const Bytes good = withCrc({0x02, 0x03, 0x02, 0x24, 0x68});
    Bytes got;
    // Late replies or the remains of a random frame can spoil an attempt, so up to five are made;
    // one exact reply is enough.
    for (int attempt = 0; attempt < 5 && got != good; ++attempt) {
        line->available(); // whatever late replies are left
        ASSERT_TRUE(line->send(request));
        got = line->receive(good.size(), 500);
    }
    EXPECT_EQ(hex(got), hex(good));
}

// Fault draws repeat with the seed: the same replies, byte for byte.
TEST_F(SimulatorTest, SameSeedGivesTheSameFaults)
{
    // Each run builds a new simulator with its seed, collects the bytes of 24 faulty replies and
    // takes everything down again, so the runs share nothing but the inputs.
    const auto run = [this](unsigned seed) {
        SimConfig config;
        config.seed = seed;
        config.faults.badCrc = 0.5;
        config.faults.truncated = 0.3;
        config.faults.garbage = 0.3;
        serve(config);
        sim->setWord(1, "V", 0, 0x1234);
        for (std::uint64_t i = 1; i <= 24; ++i) {
            line->send(withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x01}));
            // Waiting after each request keeps the frames apart, so every run sees the same 24
            // requests in the same order.
            if (!served(i))
                return std::string("not served");
        }
        sim->setFaults(FaultRates());
        // With the faults off, a read of two words gives a clean reply unlike those to the
        // one-word reads; it marks where the collected bytes end.
        line->send(withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x02}));
        const std::string replies = hex(line->receiveUntil(withCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0x00, 0x00})));
        line.reset();
        sim.reset();
        return replies;
    };
    const std::string first = run(7);
    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8), first);
}

// stop() ends the serving thread even in the middle of a long delay.
TEST_F(SimulatorTest, StopEndsAPendingDelay)
{
    SimConfig config;
    config.faults.delay = 1;
    config.faults.delayMs = 60000;
    serve(config);
    ASSERT_TRUE(line->send(withCrc({0x01, 0x03, 0x02, 0x00, 0x00, 0x01})));
    // Waits until the reply is really being held back, so that stop() meets the delay and not an
    // idle server.
    ASSERT_TRUE(eventually([this] { return sim->holdingReply(); }));
    // Runs on another thread so that the wait can be limited: 10 seconds is far below the 60
    // second delay, and a stop() that sat the delay out would be noticed.
    auto stopped = std::async(std::launch::async, [this] { sim->stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(sim->running());
}

// start() refuses what it cannot serve, with a reason.
struct ConfigCase {
    const char* name;
    SimConfig config;
    // A piece of the error message that names the offending setting, so that a refusal for some
    // other reason does not pass.
    const char* reason;
};

class BadConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(BadConfig, IsRefusedWithAReason)
{
    Simulator sim(GetParam().config);
    // The line opens even with a bad configuration: the settings are checked by start().
    ASSERT_TRUE(qxtest::succeeded(sim.openPty()));
    const qx::tools::Status started = sim.start();
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find(GetParam().reason), std::string::npos) << started.error();
    EXPECT_FALSE(sim.running());
}

SimConfig withStations(std::vector<int> stations)
{
    SimConfig config;
    config.stations = std::move(stations);
    return config;
}

SimConfig withRate(qx::tools::FaultKind kind, double rate)
{
    SimConfig config;
    config.faults[kind] = rate;
    return config;
}

SimConfig withDelay(int delayMs)
{
    SimConfig config;
    config.faults.delayMs = delayMs;
    return config;
}

SimConfig withTurnaround(int turnaroundMs)
{
    SimConfig config;
    config.turnaroundMs = turnaroundMs;
    return config;
}

// Stations go from 1 to 247, as 0 is the broadcast address; 248 is the first one too high. NaN has
// a row of its own because it compares false with both limits and would slip past a plain test for
// below 0 or above 1. The delay is refused although its row sets no delay rate, and 60001 ms is
// one past the minute.
INSTANTIATE_TEST_SUITE_P(
    Configs, BadConfig,
    ::testing::Values(ConfigCase{"no station", withStations({}), "no station"},
                      ConfigCase{"station 0", withStations({0}), "station 0"},
                      ConfigCase{"station 248", withStations({1, 248}), "station 248"},
                      ConfigCase{"a station twice", withStations({4, 2, 4}), "station 4"},
                      ConfigCase{"rate above 1", withRate(qx::tools::FaultKind::Garbage, 1.5), "garbage"},
                      ConfigCase{"rate NaN", withRate(qx::tools::FaultKind::NoReply, std::nan("")), "no-reply"},
                      ConfigCase{"negative delay", withDelay(-5), "delay"},
                      ConfigCase{"turnaround over a minute", withTurnaround(60001), "turnaround"}),
    CaseNames());

TEST(SimulatorStart, NeedsAnOpenLine)
{
    Simulator unopened{SimConfig()};
    const qx::tools::Status started = unopened.start();
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find("no line"), std::string::npos) << started.error();
}

TEST(SimulatorStart, RunsOnceAtATimeAndAgainAfterStop)
{
    Simulator twice{SimConfig()};
    ASSERT_TRUE(qxtest::succeeded(twice.openPty()));
    ASSERT_TRUE(qxtest::succeeded(twice.start()));
    // While the server runs, both a second start and a new line are refused.
    EXPECT_FALSE(twice.start());
    EXPECT_FALSE(twice.openPty());
    twice.stop();
    // Starting again works without another openPty(): stop() ends the serving but keeps the line.
    EXPECT_TRUE(qxtest::succeeded(twice.start()));
}

TEST(SimulatorOpen, RefusesALineItCannotKeep)
{
    Simulator sim{SimConfig()};
    const qx::tools::Status odd = sim.openPty(qx::tools::LineSettings{12345, 'N', 1});
    ASSERT_FALSE(odd);
    // rfind() with position 0 matches only at the beginning, so the message has to start with the
    // baud rate.
    EXPECT_EQ(odd.error().rfind("baud rate 12345 is not supported", 0), 0u) << odd.error();
    EXPECT_FALSE(sim.openPty(qx::tools::LineSettings{9600, 'X', 1}));
}

// The memory accessors refuse what lies outside an area or the served stations.
TEST(SimulatorMemory, OutsideReadsZeroAndIsNotWritten)
{
    Simulator sim{SimConfig()};
    // V has 14848 words, so 14847 is the last valid address and 14848 the first one outside.
    EXPECT_FALSE(sim.setWord(1, "V", 14848, 1));
    EXPECT_FALSE(sim.setWord(1, "V", -1, 1));
    // The default configuration serves station 1 but not station 2.
    EXPECT_FALSE(sim.setWord(2, "V", 0, 1));
    // Y holds bits and V holds words; an accessor of the wrong kind refuses instead of converting.
    EXPECT_FALSE(sim.setWord(1, "Y", 0, 1));
    EXPECT_FALSE(sim.setBit(1, "V", 0, true));
    // Area names are case-sensitive: X exists, x does not.
    EXPECT_FALSE(sim.setBit(1, "x", 0, true));
    EXPECT_FALSE(sim.setBit(1, nullptr, 0, true));
    EXPECT_EQ(sim.word(1, "V", 14848), 0);
    EXPECT_FALSE(sim.bit(1, "M", 12288));
    EXPECT_TRUE(sim.setWord(1, "V", 14847, 9));
    EXPECT_EQ(sim.word(1, "V", 14847), 9);
    // TCV follows V directly in the Modbus address range, so a write one word too far would show
    // up here.
    EXPECT_EQ(sim.word(1, "TCV", 0), 0) << "V's last word spilled into TCV";
}

} // namespace
