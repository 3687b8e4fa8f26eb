/*
 * Checks the area table and the image that stores register values by area. Tests look a row up by
 * name, write through it and read back: bits travel as one byte each, words as two bytes with the
 * low byte first. A request may run past either end of an area; the part outside is dropped on
 * writing and reads as zero.
 */
#include "registers/RegisterArea.h"
#include "registers/RegisterImage.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qx;

namespace {

// Returns the table's own row, not a copy. The name must match a row exactly, because the result
// is dereferenced even after a failed expectation.
const RegisterArea& area(const char* name)
{
    const RegisterArea* row = findArea(QString::fromLatin1(name));
    EXPECT_NE(row, nullptr) << name;
    return *row;
}

TEST(RegisterArea, NamesMatchExactly)
{
    // Comparing addresses also catches two rows with the same name, since the second would find
    // the first.
    for (const RegisterArea& row : kRegisterAreas)
        EXPECT_EQ(findArea(QString::fromLatin1(row.name)), &row) << row.name;
    // Near misses: wrong case, a leading space, a trailing digit, cut-off names and names with a
    // letter too many.
    for (const char* text : {"x", " X", "X0", "", "v", "SMM", "TCVX", "TC", "A", "CC"})
        EXPECT_EQ(findArea(QString::fromLatin1(text)), nullptr) << "'" << text << "'";
}

TEST(RegisterImage, BitPackingAndWordBytes)
{
    auto image = std::make_unique<RegisterImage>();
    const QByteArray on(1, 1);
    image->writeBits(area("M"), 13, on, 1);
    EXPECT_TRUE(image->bit(area("M"), 13));
    char out[4] = {};
    // Starts one bit early, so bit 13 must land in the middle byte with clear neighbours.
    image->readBits(area("M"), 12, 3, out);
    EXPECT_EQ(QByteArray(out, 3), QByteArray::fromHex("000100"));

    image->writeWords(area("V"), 5, QByteArray::fromHex("3412"), 1);
    EXPECT_EQ(image->word(area("V"), 5), 0x1234);
    image->readWords(area("V"), 5, 1, out);
    EXPECT_EQ(QByteArray(out, 2), QByteArray::fromHex("3412"));
}

TEST(RegisterImage, OnlyByteOneSetsABit)
{
    auto image = std::make_unique<RegisterImage>();
    image->writeBits(area("Y"), 0, QByteArray::fromHex("0101"), 2);
    // Both bits were just set, so 02 and ff must actively clear them, not merely fail to set them.
    image->writeBits(area("Y"), 0, QByteArray::fromHex("02ff"), 2);
    EXPECT_FALSE(image->bit(area("Y"), 0));
    EXPECT_FALSE(image->bit(area("Y"), 1));
}

TEST(RegisterImage, ShortSourceLeavesTheRestAlone)
{
    auto image = std::make_unique<RegisterImage>();
    image->writeWords(area("AQ"), 0, QByteArray::fromHex("aaaabbbbcccc"), 3);
    // Five bytes hold two whole words; the odd byte 03 is dropped and word 2 keeps cccc.
    image->writeWords(area("AQ"), 0, QByteArray::fromHex("0100020003"), 3);
    EXPECT_EQ(image->word(area("AQ"), 0), 0x0001);
    EXPECT_EQ(image->word(area("AQ"), 1), 0x0002);
    EXPECT_EQ(image->word(area("AQ"), 2), 0xCCCC);
}

TEST(RegisterImage, AreasDoNotOverlapAndEdgesClip)
{
    auto image = std::make_unique<RegisterImage>();
    // Fill the last element of every area and the first of the next one.
    for (const RegisterArea& row : kRegisterAreas) {
        if (row.isBit())
            image->writeBits(row, row.capacity - 1, QByteArray(2, 1), 2);
        else
            image->writeWords(row, row.capacity - 1, QByteArray::fromHex("ffffffff"), 2);
    }
    // A separate pass, so a spill from one area into another shows whichever was written first.
    for (const RegisterArea& row : kRegisterAreas) {
        if (row.isBit()) {
            EXPECT_FALSE(image->bit(row, 0)) << row.name;
            EXPECT_TRUE(image->bit(row, row.capacity - 1)) << row.name;
        } else {
            EXPECT_EQ(image->word(row, 0), 0) << row.name;
            EXPECT_EQ(image->word(row, row.capacity - 1), 0xFFFF) << row.name;
        }
    }
    // Filled with 9 so that zeros for missing elements are seen to be written, not left over.
    char out[4] = {9, 9, 9, 9};
    image->readWords(area("TCV"), 1023, 2, out);
    EXPECT_EQ(QByteArray(out, 4), QByteArray::fromHex("ffff0000"));
    image->readBits(area("C"), -1, 2, out);
    EXPECT_EQ(QByteArray(out, 2), QByteArray::fromHex("0000"));
}

} // namespace
