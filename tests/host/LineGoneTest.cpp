// A serial line whose device goes away (a USB adapter pulled; here a
// pseudo-terminal whose master is closed) is named the same whichever call
// finds it: a read sees 0 bytes, or EIO while the kernel is still hanging the
// terminal up, and a write sees EIO.
#include "line/SerialTransport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <ostream>

namespace {

using qx::host::SerialTransport;

struct GoneCase {
    const char* name;
    bool write;  // else a read
};

void PrintTo(const GoneCase& row, std::ostream* out) { *out << row.name; }

class LineGone : public testing::TestWithParam<GoneCase> {};

TEST_P(LineGone, IsNamedAsAHangUp)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    qx::host::LineSettings settings;
    settings.device = QString::fromLocal8Bit(::ptsname(master));
    settings.framingTimesOnly = true;
    SerialTransport line;
    ASSERT_TRUE(line.open(settings).ok());
    ::close(master);

    if (GetParam().write)
        EXPECT_FALSE(line.send(QByteArray("\x01\x03\x00\x00\x00\x01\x84\x0A", 8)));
    else
        EXPECT_TRUE(line.receive(7, 7, qx::host::Clock::now() + std::chrono::seconds(5)).isEmpty());
    EXPECT_TRUE(line.lineLost());
    EXPECT_EQ(line.errorText().toStdString(),
              settings.device.toStdString() + " went away (hung up): check that the device is still plugged in");
}

INSTANTIATE_TEST_SUITE_P(Pty, LineGone, testing::Values(GoneCase{"read", false}, GoneCase{"write", true}),
                         [](const testing::TestParamInfo<GoneCase>& row) { return std::string(row.param.name); });

} // namespace
