// The variables file: every line checked with the driver's own address check,
// a bad one reported as FILE:LINE with the driver's message.
#include "HostTestSupport.h"
#include "Variables.h"

#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

using qx::host::Variable;

class VariablesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver_ = qxtest::loadBuiltDriver();
        ASSERT_TRUE(driver_);
        ASSERT_TRUE(dir_.isValid());
    }

    QString write(const char* text)
    {
        const QString path = dir_.filePath(QStringLiteral("vars.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    bool read(const char* text, QList<Variable>* out, QString* error)
    {
        path_ = write(text);
        return qx::host::readVariables(driver_->api(), path_, 5, out, error);
    }

    std::unique_ptr<qx::host::DriverLibrary> driver_;
    QTemporaryDir dir_;
    QString path_;
};

TEST_F(VariablesFile, ReadsLinesCommentsAndStations)
{
    QList<Variable> vars;
    QString error;
    ASSERT_TRUE(read("# area,address,count[,station]\n"
                     "X,0,2\n"
                     "\n"
                     "  V , 100 , 4 , 3  # trailing comment\n"
                     "SV,153,1\n",
                     &vars, &error))
        << error.toStdString();
    ASSERT_EQ(vars.size(), 3);
    EXPECT_STREQ(vars[0].area->name, "X");
    EXPECT_EQ(vars[0].address, 0);
    EXPECT_EQ(vars[0].count, 2);
    EXPECT_EQ(vars[0].station, 5) << "the default station";
    EXPECT_STREQ(vars[1].area->name, "V");
    EXPECT_EQ(vars[1].address, 100);
    EXPECT_EQ(vars[1].count, 4);
    EXPECT_EQ(vars[1].station, 3);
    EXPECT_EQ(vars[2].address, 153);

    const QList<AddrInfo> list = qx::host::toAddrInfo(vars);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1].areaName, QStringLiteral("V"));
    EXPECT_EQ(list[1].startAddress, 100);
    EXPECT_EQ(list[1].count, 4);
    EXPECT_EQ(list[1].station, 3);
}

TEST_F(VariablesFile, BadLineGivesFileLineAndTheDriversMessage)
{
    const struct {
        const char* name;
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"unknown area", "V,0,1\nQ,5,1\n", 2, "Register error!"},
        {"lower-case area", "x,0,1\n", 1, "Register error!"},
        {"address past the area", "M,12287,1\n", 1, "Address Format:dddd, range: 0~12286"},
        {"variable ends past the area", "# c\nX,1020,5\n", 2, "Address Format:ddd, range:0~1023"},
        {"address not a number", "S,abc,1\n", 1, "Address Format:dddd, range: 0~2047"},
        {"address with a space", "V,1 0,1\n", 1, "The register address can not contain spaces!"},
        {"empty address", "V,,1\n", 1, "The register address can not be null!"},
        {"too few fields", "V,1\n", 1, "area,address,count[,station]"},
        {"too many fields", "V,1,1,1,1\n", 1, "area,address,count[,station]"},
        {"count zero", "V,1,0\n", 1, "count '0'"},
        {"count text", "V,1,two\n", 1, "count 'two'"},
        {"station zero", "V,1,1,0\n", 1, "station '0'"},
        {"station past 247", "V,1,1,300\n", 1, "station '300'"},
    };
    for (const auto& c : cases) {
        QList<Variable> vars;
        QString error;
        EXPECT_FALSE(read(c.text, &vars, &error)) << "case: " << c.name;
        const QString prefix = QStringLiteral("%1:%2: ").arg(path_).arg(c.line);
        EXPECT_TRUE(error.startsWith(prefix)) << "case: " << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << "case: " << c.name << ": " << error.toStdString();
    }
}

TEST_F(VariablesFile, EmptyOrMissingFileIsAnError)
{
    QList<Variable> vars;
    QString error;
    EXPECT_FALSE(read("# nothing but comments\n\n", &vars, &error));
    EXPECT_TRUE(error.contains(QLatin1String("no variables"))) << error.toStdString();

    error.clear();
    EXPECT_FALSE(qx::host::readVariables(driver_->api(), dir_.filePath(QStringLiteral("missing.csv")), 1, &vars,
                                         &error));
    EXPECT_TRUE(error.contains(QLatin1String("missing.csv"))) << error.toStdString();
}

TEST_F(VariablesFile, ShippedExampleIsAccepted)
{
    QList<Variable> vars;
    QString error;
    ASSERT_TRUE(qx::host::readVariables(driver_->api(), QStringLiteral(QX_HOST_EXAMPLE_VARS), 1, &vars, &error))
        << error.toStdString();
    bool bits = false;
    bool words = false;
    for (const Variable& v : vars)
        (v.area->isBit() ? bits : words) = true;
    EXPECT_TRUE(bits && words) << "the example covers bit and word areas";
}

} // namespace
