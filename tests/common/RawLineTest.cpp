// The raw terminal set-up on a pseudo-terminal, the one terminal a test
// machine always has: what it takes, what it refuses and how it says so.
#include "tools/common/RawLine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

using qx::tools::Framing;
using qx::tools::LineSettings;

// Opens a pseudo-terminal pair for each test, runs setRawLine on the slave end and reads the
// terminal's settings or the returned status. The master end stays open for the length of the test
// and both are closed afterwards. Two plain tests need no terminal: one hands over a pipe, the
// other asks which speeds have a name.
class RawLine : public testing::Test {
protected:
    void SetUp() override
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        // The slave can be opened only after its access rights are granted and it is unlocked, so
        // this order matters.
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed; -1 marks an end that was not
        // opened.
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }

    int master_ = -1;
    int slave_ = -1;
};

TEST_F(RawLine, SetsRawModeAtAStandardSpeed)
{
    ASSERT_TRUE(qx::tools::setRawLine(slave_, "pty", LineSettings{19200, 'N', 1}, Framing::OnDevice));
    termios tio{};
    ASSERT_EQ(tcgetattr(slave_, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cc[VMIN], 1);
}

TEST_F(RawLine, TimesOnlyLeavesParityToTheTimes)
{
    // The same kind of terminal refuses parity E under Framing::OnDevice.
    EXPECT_TRUE(qx::tools::setRawLine(slave_, "pty", LineSettings{9600, 'E', 2}, Framing::TimesOnly));
}

TEST_F(RawLine, APseudoTerminalRefusesParity)
{
    const qx::tools::Status status = qx::tools::setRawLine(slave_, "pty", LineSettings{9600, 'E', 1}, Framing::OnDevice);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "pty refuses parity E (a pseudo-terminal takes N only)");
}

#ifdef __linux__
TEST_F(RawLine, ASpeedWithoutANameGoesThroughTermios2)
{
    // 250000 has no B constant in termios, so cfsetospeed cannot name it; the Linux termios2
    // interface takes the number itself.
    EXPECT_TRUE(qx::tools::setRawLine(slave_, "pty", LineSettings{250000, 'N', 1}, Framing::OnDevice));
}
#endif

TEST_F(RawLine, ASpeedOfZeroIsRefusedByName)
{
    const qx::tools::Status status = qx::tools::setRawLine(slave_, "pty", LineSettings{0, 'N', 1}, Framing::OnDevice);
    ASSERT_FALSE(status);
    // rfind with position 0 tests for a prefix; the text after the colon is left open.
    EXPECT_EQ(status.error().rfind("pty refuses 0 baud: ", 0), 0u) << status.error();
}

TEST(RawLineDevice, APipeIsNoSerialDevice)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The status is kept and checked after both ends are closed, because a failing ASSERT leaves
    // the test at once.
    const qx::tools::Status status = qx::tools::setRawLine(fds[0], "the pipe", LineSettings{}, Framing::OnDevice);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "the pipe is not a serial device");
}

TEST(StandardSpeed, NamedSpeedsOnly)
{
    EXPECT_TRUE(qx::tools::isStandardSpeed(9600));
    EXPECT_TRUE(qx::tools::isStandardSpeed(4000000));
    EXPECT_FALSE(qx::tools::isStandardSpeed(12345));
    // termios does have a B0, but it means hang up, so 0 must not pass as a speed.
    EXPECT_FALSE(qx::tools::isStandardSpeed(0));
}

} // namespace
