// Whole-value writes in every layout, round trip through a slave that is
// none of this project's: pymodbus on a pseudo-terminal
// (tests/support/pymodbus-slave.py). qx-host writes the value in the
// variable's format and reads it back; the slave's record shows that every
// word went in one request, laid out as Python's struct lays it out.
#include "HostProgram.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using qxtest::HostRun;
using qxtest::runHost;

struct RoundTrip {
    const char* name;
    const char* variable;   // its line in the variables file
    QStringList arguments;  // the write and its byte order
    const char* request;    // as the slave records it: function, address, words
    const char* shown;      // the value read back, as the JSON report gives it
};

void PrintTo(const RoundTrip& row, std::ostream* out) { *out << row.name; }

// The pymodbus slave, started for one test and stopped by closing its input.
class IndependentSlave : public ::testing::TestWithParam<RoundTrip> {
protected:
    void SetUp() override
    {
        slave_.setProgram(QStringLiteral(QX_PYTHON3));
        slave_.setArguments({QStringLiteral(QX_PYMODBUS_SLAVE)});
        slave_.start();
        ASSERT_TRUE(slave_.waitForStarted(10000));
        while (!slave_.canReadLine() && slave_.waitForReadyRead(10000)) {
        }
        device_ = QString::fromUtf8(slave_.readLine()).trimmed();
        ASSERT_TRUE(device_.startsWith(QLatin1String("/dev/"))) << slave_.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        slave_.closeWriteChannel();
        if (!slave_.waitForFinished(10000))
            slave_.kill();
        slave_.waitForFinished(10000);
    }

    // The write requests the slave served, one a line.
    QStringList requests()
    {
        slave_.closeWriteChannel();
        EXPECT_TRUE(slave_.waitForFinished(10000));
        return QString::fromUtf8(slave_.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QProcess slave_;
    QString device_;
    QTemporaryDir dir_;
};

TEST_P(IndependentSlave, WholeValueLandsInOneRequestAndReadsBack)
{
    const RoundTrip& row = GetParam();
    const QString vars = dir_.filePath(QStringLiteral("vars.csv"));
    QFile file(vars);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(row.variable) + '\n');
    file.close();
    const HostRun run = runHost(QStringList{QStringLiteral("--port"), device_, QStringLiteral("--vars"), vars,
                                            QStringLiteral("--cycles"), QStringLiteral("1"), QStringLiteral("--json")}
                                + row.arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString report = QString::fromUtf8(run.out);
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("\"status\": \"done\""))));
    const QString shown = QStringLiteral("\"values\": \\[\\s*%1\\s*\\]").arg(QRegularExpression::escape(row.shown));
    EXPECT_TRUE(report.contains(QRegularExpression(shown))) << "read back as " << row.shown << "\n" << run.out.toStdString();
    EXPECT_EQ(requests(), QStringList{QLatin1String(row.request)});
}

// The words are those of tests/host/value-layouts.py, Python's struct's.
const RoundTrip kRoundTrips[] = {
    {"s32_CDAB", "V,10,2,,s32", {"--write", "V:10=-2"}, "16 522 FFFE FFFF", "-2"},
    {"s32_two_values", "V,10,4,,s32", {"--write", "V:10=-2,305419896"}, "16 522 FFFE FFFF 5678 1234",
     "-2,\n                305419896"},
    {"u32_ABCD", "V,10,2,,u32", {"--write", "V:10=305419896", "--byte-order", "ABCD"}, "16 522 1234 5678",
     "305419896"},
    {"u32_word_order_alias", "V,10,2,,u32", {"--write", "V:10=305419896", "--word-order", "hi-lo"},
     "16 522 1234 5678", "305419896"},
    {"f32_CDAB", "V,10,2,,f32", {"--write", "V:10=3.14"}, "16 522 F5C3 4048", "3.140000104904175"},
    {"f32_DCBA", "V,10,2,,f32", {"--write", "V:10=3.14", "--byte-order", "DCBA"}, "16 522 C3F5 4840",
     "3.140000104904175"},
    {"f32_BADC", "V,10,2,,f32", {"--write", "V:10=3.14", "--byte-order", "BADC"}, "16 522 4840 C3F5",
     "3.140000104904175"},
    {"u64_BADC", "V,10,4,,u64", {"--write", "V:10=0x0102030405060708", "--byte-order", "BADC"},
     "16 522 0201 0403 0605 0807", "72623859790382856"},
    {"s64_ABCD", "V,10,4,,s64", {"--write", "V:10=-9223372036854775807", "--byte-order", "ABCD"},
     "16 522 8000 0000 0000 0001", "-9223372036854775807"},
    {"f64_CDAB", "V,10,4,,f64", {"--write", "V:10=-2.5e-300"}, "16 522 302F B3B7 C9A7 81BA", "-2.5e-300"},
    {"str_high_byte_first", "V,10,3,,str:5", {"--write", "V:10=Hello"}, "16 522 4865 6C6C 6F00", "\"Hello\""},
    {"str_swapped", "V,10,3,,str-swap:5", {"--write", "V:10=Hello"}, "16 522 6548 6C6C 006F", "\"Hello\""},
    {"format_given_with_the_write", "V,10,2", {"--write", "V:10:s32=-2"}, "16 522 FFFE FFFF", "65534,\n                65535"},
    {"u16_one_word", "V,10,1", {"--write", "V:10=4660"}, "6 522 1234", "4660"},
};

INSTANTIATE_TEST_SUITE_P(Pymodbus, IndependentSlave, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& row) { return std::string(row.param.name); });

} // namespace
