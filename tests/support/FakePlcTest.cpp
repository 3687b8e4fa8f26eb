// The fake PLC against Modbus RTU as a real slave speaks it: the polling
// tests trust its answers, so its own are checked here byte for byte.
#include "FakePlc.h"

#include "TestHex.h"

#include <gtest/gtest.h>

namespace {

using qxtest::FakePlc;
using qxtest::withCrc;

// fromHex() skips the spaces, so the frames can be written byte by byte.
QByteArray framed(const char* hexText) { return withCrc(QByteArray::fromHex(hexText)); }

TEST(FakePlc, AnswersEachFunctionFromItsMemory)
{
    struct Case {
        const char* name;
        const char* request; // without CRC
        const char* reply;   // without CRC; empty: no reply
    };
    // V 10 sits at 0x020A and M 16 at 0x0C10. M 16, 18 and 31 are bits 0, 2 and 15 of the 16-coil
    // read, hence 05 80; the 10-coil read stops before M 31, hence 05 00. The read at 0x3FF8 takes
    // eight coils of T and eight of C: T 1023 is bit 7 of the first byte, C 0 bit 0 of the second.
    const Case cases[] = {
        {"read V 10..11", "01 03 02 0A 00 02", "01 03 04 12 34 AB CD"},
        {"read M 16..31", "01 01 0C 10 00 10", "01 01 02 05 80"},
        {"read 10 coils: unused bits 0", "01 01 0C 10 00 0A", "01 01 02 05 00"},
        {"read T and C in one: coils run on", "01 01 3F F8 00 10", "01 01 02 80 01"},
        {"write coil Y5 on", "01 05 06 05 FF 00", "01 05 06 05 FF 00"},
        {"write register V100", "01 06 02 64 12 34", "01 06 02 64 12 34"},
        {"write registers V100..101", "01 10 02 64 00 02 04 12 34 AB CD", "01 10 02 64 00 02"},
        {"unmapped registers", "01 03 42 00 00 01", "01 83 02"},
        {"past the last coil of S", "01 01 77 F8 00 10", "01 81 02"},
        {"unknown function", "01 04 00 00 00 01", "01 84 01"},
        {"no quantity", "01 03 02 0A 00 00", "01 83 03"},
        {"coil value neither on nor off", "01 05 06 05 12 34", "01 85 03"},
        {"byte count not 2n", "01 10 02 64 00 02 03 12 34 AB CD", "01 90 03"},
        {"other station", "02 03 02 0A 00 02", ""},
    };
    for (const Case& c : cases) {
        // A new PLC for each case, so that the write cases cannot change what another case reads.
        FakePlc plc;
        plc.setWord("V", 10, 0x1234);
        plc.setWord("V", 11, 0xABCD);
        plc.setBit("M", 16, true);
        plc.setBit("M", 18, true);
        plc.setBit("M", 31, true);
        plc.setBit("T", 1023, true);
        plc.setBit("C", 0, true);
        const QByteArray expected = *c.reply ? framed(c.reply) : QByteArray();
        EXPECT_EQ(hex(plc.answer(framed(c.request))), hex(expected)) << "case: " << c.name;
    }
}

TEST(FakePlc, WritesChangeItsMemoryAndBroadcastsGetNoReply)
{
    FakePlc plc;
    EXPECT_EQ(hex(plc.answer(framed("01 10 02 64 00 02 04 12 34 AB CD"))), hex(framed("01 10 02 64 00 02")));
    EXPECT_EQ(plc.word("V", 100), 0x1234);
    EXPECT_EQ(plc.word("V", 101), 0xABCD);
    EXPECT_TRUE(plc.answer(framed("00 05 06 05 FF 00")).isEmpty());
    EXPECT_TRUE(plc.bit("Y", 5));
    // A broadcast read is served too, but its reply is dropped.
    EXPECT_TRUE(plc.answer(framed("00 03 02 0A 00 02")).isEmpty());

    QByteArray damaged = framed("01 06 02 64 55 55");
    // Flips one bit in the last CRC byte. The write is otherwise valid, so only the CRC check
    // keeps 0x5555 out of V 100.
    damaged[7] = static_cast<char>(damaged[7] ^ 1);
    EXPECT_TRUE(plc.answer(damaged).isEmpty());
    EXPECT_TRUE(plc.answer(QByteArray::fromHex("01")).isEmpty());
    EXPECT_EQ(plc.word("V", 100), 0x1234) << "a damaged request changes nothing";
    // The register write, two broadcasts, the damaged frame and the single byte: rejected requests
    // count as well.
    EXPECT_EQ(plc.requestsSeen(), 5);
}

TEST(FakePlc, MisbehavesForTheRequestsItIsToldTo)
{
    const QByteArray read = framed("01 03 02 0A 00 01");
    const QByteArray good = framed("01 03 02 00 07");
    struct Case {
        const char* name;
        FakePlc::Fault fault;
        QByteArray reply;
    };
    QByteArray badCrc = good;
    // Index 6 is the last byte of the 7-byte reply. The constant must stay the same as the one
    // answer() uses for BadCrc.
    badCrc[6] = static_cast<char>(badCrc[6] ^ 0x5A);
    const Case cases[] = {
        {"silent", FakePlc::Fault::Silent, QByteArray()},
        {"bad CRC", FakePlc::Fault::BadCrc, badCrc},
        {"short", FakePlc::Fault::ShortReply, good.left(6)},
        {"exception", FakePlc::Fault::Exception, framed("01 83 06")},
    };
    for (const Case& c : cases) {
        FakePlc plc;
        plc.setWord("V", 10, 7);
        plc.misbehave(c.fault, 2, 0x06);
        // This broadcast comes while two faults are pending. If it used one up, the second read
        // below would already get the good reply. It writes the 7 that V 10 holds, so the expected
        // replies stay the same.
        EXPECT_TRUE(plc.answer(framed("00 06 02 0A 00 07")).isEmpty()) << "case: " << c.name;
        EXPECT_EQ(hex(plc.answer(read)), hex(c.reply)) << "case: " << c.name;
        EXPECT_EQ(hex(plc.answer(read)), hex(c.reply)) << "case: " << c.name;
        EXPECT_EQ(hex(plc.answer(read)), hex(good)) << "case: " << c.name << " (the faults are used up)";
    }
}

} // namespace
