// The USB adapter's latency in qx-host's opening line: what it says for
// each thing the opening can find, and where the timer is looked for.
#include "line/UsbLatency.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using qx::host::UsbLatency;

// The finding is written out by hand, so the wording can be checked for adapters and refusals that
// the test machine doesn't have.
struct NoteCase {
    const char* name;
    UsbLatency found;
    const char* note;
};

class UsbLatencyNote : public testing::TestWithParam<NoteCase> {};

TEST_P(UsbLatencyNote, SaysWhatTheOpeningGot)
{
    EXPECT_EQ(qx::host::usbLatencyNote(GetParam().found).toStdString(), GetParam().note);
}

// The expected notes below spell this path out again inside their advice, so a change here has to
// be made there as well.
const std::string kTimer = "/sys/class/tty/ttyUSB0/device/latency_timer";

// The two numbers are the latency before and after the attempt. 16 then 1 was lowered, 1 then 1
// needed nothing, and 16 then 16 was not lowered. The last field gives the reason, and when it is
// empty the note says that the driver kept the value. With no numbers there is no timer to read,
// and the last field alone decides between "set" and "not set".
INSTANTIATE_TEST_SUITE_P(
    Usb, UsbLatencyNote,
    testing::Values(
        NoteCase{"no_usb_adapter", UsbLatency{false, "ttyS0", "", std::nullopt, std::nullopt, ""}, ""},
        NoteCase{"lowered", UsbLatency{true, "ttyUSB0", kTimer, 16, 1, ""}, "USB adapter latency 16 ms, set to 1 ms"},
        NoteCase{"already_low", UsbLatency{true, "ttyUSB0", kTimer, 1, 1, ""}, "USB adapter latency 1 ms"},
        NoteCase{"refused",
                 UsbLatency{true, "ttyUSB0", kTimer, 16, 16, "TIOCSSERIAL: Operation not permitted"},
                 "USB adapter latency 16 ms, not lowered (TIOCSSERIAL: Operation not permitted): replies may wait up "
                 "to 16 ms more; as root, write 1 to /sys/class/tty/ttyUSB0/device/latency_timer"},
        NoteCase{"taken_but_kept", UsbLatency{true, "ttyUSB0", kTimer, 16, 16, ""},
                 "USB adapter latency 16 ms, not lowered (the driver kept it): replies may wait up to 16 ms more; as "
                 "root, write 1 to /sys/class/tty/ttyUSB0/device/latency_timer"},
        NoteCase{"no_timer", UsbLatency{true, "ttyACM0", "", std::nullopt, std::nullopt, ""},
                 "USB adapter ttyACM0: low latency set (it has no latency timer to read)"},
        NoteCase{"no_timer_refused",
                 UsbLatency{true, "ttyACM0", "", std::nullopt, std::nullopt, "TIOCGSERIAL: Inappropriate ioctl for device"},
                 "USB adapter ttyACM0: low latency not set (TIOCGSERIAL: Inappropriate ioctl for device); it has no "
                 "latency timer to read"}),
    [](const testing::TestParamInfo<NoteCase>& param) { return std::string(param.param.name); });

TEST(UsbLatency, TheTimerIsTheTtysDevicesLatencyTimer)
{
    // Stands in for /sys, so the lookup can be tested without an adapter, and is removed when the
    // test ends.
    QTemporaryDir sys;
    ASSERT_TRUE(QDir(sys.path()).mkpath(QStringLiteral("class/tty/ttyUSB0/device")));
    // This device gets its directory but no timer file, so the empty answer below is due to the
    // missing file and not to a missing device.
    ASSERT_TRUE(QDir(sys.path()).mkpath(QStringLiteral("class/tty/ttyACM0/device")));
    QFile timer(sys.filePath(QStringLiteral("class/tty/ttyUSB0/device/latency_timer")));
    ASSERT_TRUE(timer.open(QIODevice::WriteOnly));
    timer.write("16\n");
    timer.close();
    const std::string root = QFile::encodeName(sys.path()).constData();
    EXPECT_EQ(qx::host::latencyTimerFile(root, "ttyUSB0"), root + "/class/tty/ttyUSB0/device/latency_timer");
    EXPECT_EQ(qx::host::latencyTimerFile(root, "ttyACM0"), "");
}

TEST(UsbLatency, APseudoTerminalIsNoUsbAdapter)
{
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
    // grantpt and unlockpt have to follow before the other end can be opened by name.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname returns a buffer that a later call may overwrite; fromLocal8Bit copies it at once.
    const UsbLatency found = qx::host::lowerUsbLatency(master, QString::fromLocal8Bit(ptsname(master)));
    EXPECT_FALSE(found.usb);
    EXPECT_TRUE(qx::host::usbLatencyNote(found).isEmpty());
    ::close(master);
}

} // namespace
