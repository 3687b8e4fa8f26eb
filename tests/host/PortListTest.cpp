// --list-ports on Linux, over a sysfs and a /dev of the test's own: which
// ttys are ports, their by-id names and a USB adapter's vendor and product.
#include "line/PortList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a small sysfs and /dev tree in a temporary folder and has listPorts read that instead of
// the machine's own. The write and link helpers take paths relative to the temporary root, while
// path and dev turn such names into the absolute forms that listPorts takes and returns. A test
// lays out the tree first and lists afterwards.
class PortTree : public testing::Test {
protected:
    // Creates the parent folders first, so a test can name a deep path in one call. It returns
    // void because the ASSERT macros leave a function with a bare return.
    void write(const QString& path, const QByteArray& text)
    {
        ASSERT_TRUE(QDir(root_.path()).mkpath(QFileInfo(root_.filePath(path)).path()));
        QFile file(root_.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The target comes first and the link's own place second. Both are made absolute under the
    // root, so the link resolves inside the temporary tree.
    void link(const QString& target, const QString& path)
    {
        ASSERT_TRUE(QDir(root_.path()).mkpath(QFileInfo(root_.filePath(path)).path()));
        ASSERT_TRUE(QFile::link(root_.filePath(target), root_.filePath(path))) << path.toStdString();
    }
    std::string path(const char* name) const { return QFile::encodeName(root_.filePath(QLatin1String(name))).constData(); }
    QString dev(const char* name) const { return root_.filePath(QStringLiteral("dev/")) + QLatin1String(name); }

    // A new folder for each test, removed with the fixture, so no port carries over from one test
    // to the next.
    QTemporaryDir root_;
};

TEST_F(PortTree, ListsRealPortsWithTheirNames)
{
    // An FTDI adapter: its tty's device sits below the USB device.
    const QString usb = QStringLiteral("sys/devices/pci0/usb1/1-2");
    // The values end in a newline, as sysfs attributes do; the expected description below has
    // none, so the reader must trim them.
    write(usb + QStringLiteral("/idVendor"), "0403\n");
    write(usb + QStringLiteral("/idProduct"), "6001\n");
    write(usb + QStringLiteral("/manufacturer"), "FTDI\n");
    write(usb + QStringLiteral("/product"), "FT232R USB UART\n");
    // The tty's folder lies two levels below the one with idVendor, so the vendor can be found
    // only by walking up from the device link.
    write(usb + QStringLiteral("/1-2:1.0/ttyUSB0/uevent"), "");
    link(usb + QStringLiteral("/1-2:1.0/ttyUSB0"), QStringLiteral("sys/class/tty/ttyUSB0/device"));
    // A built-in UART with a chip (type 4), one without (type 0), and a console without a device.
    write(QStringLiteral("sys/devices/platform/serial8250/tty/ttyS0/x"), "");
    link(QStringLiteral("sys/devices/platform/serial8250/tty/ttyS0"), QStringLiteral("sys/class/tty/ttyS0/device"));
    write(QStringLiteral("sys/class/tty/ttyS0/type"), "4\n");
    // Points at the same device folder as ttyS0, so the type file alone, 0 against 4, tells the
    // two apart.
    link(QStringLiteral("sys/devices/platform/serial8250/tty/ttyS0"), QStringLiteral("sys/class/tty/ttyS1/device"));
    write(QStringLiteral("sys/class/tty/ttyS1/type"), "0\n");
    write(QStringLiteral("sys/class/tty/tty0/uevent"), "");
    write(QStringLiteral("dev/ttyUSB0"), "");
    link(QStringLiteral("dev/ttyUSB0"), QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0"));

    const QList<qx::host::PortInfo> ports = qx::host::listPorts(path("sys"), path("dev"));
    // Four ttys go in and two come out: ttyS1 falls away for its type 0 and tty0 for having no
    // device.
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports.at(0).device, dev("ttyS0"));
    EXPECT_EQ(ports.at(0).stableName, QString());
    EXPECT_EQ(ports.at(0).description, QString());
    EXPECT_EQ(ports.at(1).device, dev("ttyUSB0"));
    EXPECT_EQ(ports.at(1).stableName, dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0"));
    EXPECT_EQ(ports.at(1).description, QStringLiteral("USB 0403:6001 FTDI FT232R USB UART"));
    EXPECT_EQ(qx::host::portListText(ports).count(QLatin1Char('\n')), 2);
}

TEST_F(PortTree, NoPortSaysWhatToCheck)
{
    // Nothing was written, so neither folder exists under the root, and the result must be an
    // empty list.
    const QList<qx::host::PortInfo> ports = qx::host::listPorts(path("sys"), path("dev"));
    EXPECT_TRUE(ports.isEmpty());
    EXPECT_TRUE(qx::host::portListText(ports).startsWith(QLatin1String("no serial ports found: plug in the adapter")));
}

} // namespace
