// Exceptions thrown inside a DLL linked like the driver's are caught inside
// it, in a process that has Qt5Core.dll and its runtime DLLs loaded as the
// host's has. A runtime mix-up shows as an abort of this program.
#include <gtest/gtest.h>

extern "C" {
__declspec(dllimport) int ProbeOwnThrow();
__declspec(dllimport) int ProbeAllocationFailure();
__declspec(dllimport) int ProbeQtThrow();
}

namespace {

TEST(DllRuntime, ExceptionsInsideTheDllAreCaughtThere)
{
    EXPECT_EQ(ProbeOwnThrow(), 1);
    EXPECT_EQ(ProbeAllocationFailure(), 1);
    EXPECT_EQ(ProbeQtThrow(), 1);
}

} // namespace
