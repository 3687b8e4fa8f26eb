// The two planning exports of the loaded library with null pointers: a
// defined result and nothing lost.
#include "LoadedDriver.h"
#include "PlanCases.h"

#include <gtest/gtest.h>

namespace {

TEST(PlanningExports, NullPointers)
{
    const qxtest::LoadedDriver lib;
    EXPECT_EQ(lib.AddListOnceReadVar(nullptr), 0);
    EXPECT_EQ(lib.ReCreatReadVarList(nullptr), 0) << "no ComInfo yet";

    ComInfo info{};
    info.blockSize = 8;
    lib.SetComInfo(&info);
    VarInfo var;
    var.areaName = QString::fromLatin1("V");
    var.count = 3;
    EXPECT_EQ(lib.AddListOnceReadVar(&var), 1);
    EXPECT_EQ(lib.AddListOnceReadVar(nullptr), 1) << "the size, unchanged";

    lib.AddListReadVar(&var);
    // Set by hand so that the next checks can tell a null plan from a real one: the null call
    // leaves the flag at 1, the planned list below sets it back to 0.
    info.cycleDone = 1;
    EXPECT_EQ(lib.ReCreatReadVarList(nullptr), 0) << "like an empty list";
    EXPECT_EQ(lib.AddListReadVar(&var), 1) << "the read list was emptied";
    EXPECT_EQ(info.cycleDone, 1);

    const QList<AddrInfo> vars = addrList({{"V", 0, 2}, {"V", 1, 4}});
    EXPECT_EQ(lib.ReCreatReadVarList(&vars), 1);
    EXPECT_EQ(info.cycleDone, 0);
    // Detaches info before it goes out of scope: info is declared after lib, so it is destroyed
    // first.
    lib.SetComInfo(nullptr);
}

} // namespace
