/*
 * Checks what rebuilding the read list replaces, restarts and leaves alone. The fixture plants a
 * V500 block in three lists and sets non-zero cycle state, then a test calls reCreatReadVarList
 * and compares lists and state with what was planted. The driver reads its settings from the
 * shared info object, so a test that changes them must do so before the rebuild they are meant
 * for.
 */
#include "PlanCases.h"
#include "driver/DriverTestAccess.h"
#include "planning/ReadPlan.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Rebuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        info.blockSize = 16;
        info.defaultStation = 1;
        info.cycleDone = 1;
        driver->setComInfo(&info);
        // Non-zero here, like cycleDone above, so that a restart to 0 can be told from no change.
        testAccess(*driver).scanCount() = 5;
        VarInfo old;
        old.areaName = QString::fromLatin1("V");
        old.startAddress = 500;
        old.count = 1;
        driver->addListReadVar(old);
        testAccess(*driver).onceReadList().append(old);
        testAccess(*driver).writeList().append(old);
    }

    void expectCycleKept()
    {
        EXPECT_EQ(testAccess(*driver).scanCount().load(), 5);
        EXPECT_EQ(info.cycleDone, 1);
    }
    void expectCycleReset()
    {
        EXPECT_EQ(testAccess(*driver).scanCount().load(), 0);
        EXPECT_EQ(info.cycleDone, 0);
    }

    std::unique_ptr<Tovrena_QX_Series> driver = std::make_unique<Tovrena_QX_Series>();
    ComInfo info{};
};

TEST_F(Rebuild, ReplacesTheReadListAndRestartsTheCycle)
{
    // V 10 to 11 and V 0 to 3 join into one block of 12 words, gap included, as 12 fits in
    // blockSize 16. X 3 is read from X 0.
    const QList<AddrInfo> vars = addrList({{"V", 10, 2}, {"V", 0, 4}, {"X", 3, 1}});
    EXPECT_EQ(driver->reCreatReadVarList(vars), 2);
    EXPECT_EQ(blocksText(testAccess(*driver).readList()), "X0+1@1 V0+12@1");
    expectCycleReset();
    EXPECT_EQ(testAccess(*driver).onceReadList().size(), 1);
    EXPECT_EQ(testAccess(*driver).writeList().size(), 1);
}

TEST_F(Rebuild, EmptyHostListEmptiesTheReadListOnly)
{
    EXPECT_EQ(driver->reCreatReadVarList({}), 0);
    EXPECT_TRUE(testAccess(*driver).readList().isEmpty());
    expectCycleKept();
}

// A list that is not empty restarts the cycle even when none of its
// records makes a block.
TEST_F(Rebuild, NothingToPlanStillRestartsTheCycle)
{
    // Lower-case x names no area and the V record has count 0.
    EXPECT_EQ(driver->reCreatReadVarList(addrList({{"x", 0, 1}, {"V", 0, 0}})), 0);
    EXPECT_TRUE(testAccess(*driver).readList().isEmpty());
    expectCycleReset();

    // Puts the planted block and cycle state back; without it the checks below would pass on what
    // the first rebuild left.
    SetUp();
    info.blockSize = 0;
    EXPECT_EQ(driver->reCreatReadVarList(addrList({{"V", 0, 1}})), 0);
    EXPECT_TRUE(testAccess(*driver).readList().isEmpty());
    expectCycleReset();
}

TEST_F(Rebuild, BlocksKeepTheSettingsOfTheirRebuild)
{
    info.comRef1 = 21;
    info.multiStation = 1;
    driver->reCreatReadVarList(addrList({{"M", 0, 1, 4}}));
    // Changed after the rebuild, so a block that looked its settings up late would show 22 and
    // lose station 4.
    info.comRef1 = 22;
    info.multiStation = 0;
    ASSERT_EQ(testAccess(*driver).readList().size(), 1);
    EXPECT_EQ(blockText(testAccess(*driver).readList().at(0)), "M0+1@4");
    EXPECT_EQ(testAccess(*driver).readList().at(0).comRef1, 21);
}

TEST_F(Rebuild, NoComInfoChangesNothing)
{
    driver->setComInfo(nullptr);
    EXPECT_EQ(driver->reCreatReadVarList(addrList({{"V", 0, 1}})), 0);
    // The planted block never had a station set, hence @0.
    EXPECT_EQ(blocksText(testAccess(*driver).readList()), "V500+1@0");
    EXPECT_EQ(testAccess(*driver).scanCount().load(), 5);
}

} // namespace
