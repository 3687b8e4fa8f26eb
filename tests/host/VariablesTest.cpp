// The variables file: every line checked with the driver's own address check,
// a bad one reported as FILE:LINE with the driver's message.
#include "HostTestSupport.h"
#include "exchange/Variables.h"

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

using qx::host::Variable;

class VariablesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver_ = qxtest::loadBuiltDriver();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // driver_ without checking it.
        ASSERT_TRUE(driver_);
    }

    // Each call replaces the same vars.csv. The file is closed, and its buffer flushed, when the
    // QFile goes out of scope on return, so a reader then finds the whole text.
    QString write(const char* text)
    {
        const QString path = dir_.filePath("vars.csv");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    bool read(const char* text, QList<Variable>* out, QString* error)
    {
        // Kept in a member because the messages start with this path and the tests build their
        // expected prefix from it.
        path_ = write(text);
        // 5 is the station for lines that name none; the tests expect that number.
        return readFile(path_, 5, out, error);
    }

    // The variables of `path` into `out`, or the reason into `error`.
    bool readFile(const QString& path, int station, QList<Variable>* out, QString* error,
                  qx::host::ValueFormat format = qx::host::ValueFormat::U16)
    {
        // Only one of the two outputs is written: the list on success, the message on failure. The
        // other keeps what the caller had in it, so a list from an earlier read survives a failed
        // one.
        const qx::tools::Result<QList<Variable>> read = qx::host::readVariables(driver_->api(), path, station, format);
        if (read)
            *out = read.value();
        else
            *error = QString::fromUtf8(read.error().c_str());
        return read.ok();
    }

    std::unique_ptr<qx::host::DriverLibrary> driver_;
    qxtest::TemporaryFolder dir_;
    QString path_;
};

// Eight lines give six variables, since the comment line and the blank line give none. Spaces
// around fields and a comment after the last field are ignored.
TEST_F(VariablesFile, ReadsLinesCommentsAndStations)
{
    QList<Variable> vars;
    QString error;
    ASSERT_TRUE(read("# area,address,count[,station]\n"
                     "X,0,2\n"
                     "\n"
                     "  V , 100 , 4 , 3  # trailing comment\n"
                     "SV,153,1\n"
                     "V,10,4,,f32\n"
                     "AQ,0,1,2,hex\n"
                     "sv,0,8,,str:16\n",
                     &vars, &error))
        << error.toStdString();
    // Guards the indexing that follows.
    ASSERT_EQ(vars.size(), 6);
    EXPECT_STREQ(vars[0].area->name, "X");
    EXPECT_EQ(vars[0].address, 0);
    EXPECT_EQ(vars[0].count, 2);
    EXPECT_EQ(vars[0].station, 5) << "the default station";
    EXPECT_STREQ(vars[1].area->name, "V");
    EXPECT_EQ(vars[1].address, 100);
    EXPECT_EQ(vars[1].count, 4);
    EXPECT_EQ(vars[1].station, 3);
    EXPECT_EQ(vars[2].address, 153);
    EXPECT_EQ(vars[2].format, qx::host::ValueFormat::U16) << "the default format";
    EXPECT_EQ(vars[3].format, qx::host::ValueFormat::F32);
    EXPECT_EQ(vars[3].station, 5) << "an empty station field keeps the default";
    EXPECT_EQ(vars[4].format, qx::host::ValueFormat::Hex);
    EXPECT_EQ(vars[4].station, 2);
    EXPECT_STREQ(vars[5].area->name, "SV") << "an area in lower case";
    // Eight words hold exactly the sixteen characters that str:16 asks for.
    EXPECT_EQ(vars[5].format, qx::host::ValueFormat::text(16, false));

    // The conversion gives one entry for each variable in the same order. Entry 1 is the one
    // compared in full because its station, 3, differs from the default.
    const QList<AddrInfo> list = qx::host::toAddrInfo(vars);
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list[1].areaName, QStringLiteral("V"));
    EXPECT_EQ(list[1].startAddress, 100);
    EXPECT_EQ(list[1].count, 4);
    EXPECT_EQ(list[1].station, 3);
}

// A bad line of a variables file: the file, the line it is on, and the
// message given for it.
struct BadLine {
    const char* name;
    const char* text;
    // Counted from 1 over all lines of the file, comments included, so that it matches what an
    // editor shows.
    int line;
    const char* message;
};

void PrintTo(const BadLine& bad, std::ostream* out) { *out << bad.name; }

// Adds the parameter through WithParamInterface and not TestWithParam, which would bring in a
// second ::testing::Test base next to the one from VariablesFile.
class VariablesBadLine : public VariablesFile, public ::testing::WithParamInterface<BadLine> {};

TEST_P(VariablesBadLine, GivesFileLineAndTheDriversMessage)
{
    QList<Variable> vars;
    QString error;
    EXPECT_FALSE(read(GetParam().text, &vars, &error));
    // Built after read(), which sets path_.
    const QString prefix = QStringLiteral("%1:%2: ").arg(path_).arg(GetParam().line);
    EXPECT_TRUE(error.startsWith(prefix)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().message))) << error.toStdString();
}

const BadLine kBadLines[] = {
        {"unknown area", "V,0,1\nQ,5,1\n", 2,
         "unknown area 'Q': give one of X, Y, M, SM, S, T, C, AI, AQ, V, TCV, CCV, SV (qx-host --areas lists them)"},
        {"address past the area", "M,12287,1\n", 1, "Address Format:dddd, range: 0~12286"},
        {"variable ends past the area", "# c\nX,1020,5\n", 2,
         "X1020 with count 5 runs past the end of X (last address 1023): the largest start for 5 is 1019"},
        {"count past the last word", "V,14846,4\n", 1,
         "V14846 with count 4 runs past the end of V (last address 14846): the largest start for 4 is 14843"},
        {"count larger than the area", "SV,0,155\n", 1, "count 155 does not fit in SV, which has addresses 0 to 153"},
        {"unknown format", "V,0,2,1,float\n", 1, "format 'float': give one of u16, s16, hex, bin, u32, s32, f32, u64, s64, f64, str:N, str-swap:N"},
        {"format of a bit area", "M,0,8,1,hex\n", 1, "M is a bit area"},
        {"two-word format, odd count", "V,0,3,,s32\n", 1, "format s32 takes two words a value: give an even count"},
        {"four-word format, count of six", "V,0,6,,f64\n", 1,
         "format f64 takes 4 words a value: give a count that is a multiple of 4, not 6"},
        {"string longer than its words", "V,0,2,,str:5\n", 1, "format str:5 takes 3 words a value"},
        {"address not a number", "S,abc,1\n", 1, "Address Format:dddd, range: 0~2047"},
        {"address with a space", "V,1 0,1\n", 1, "The register address can not contain spaces!"},
        {"empty address", "V,,1\n", 1, "The register address can not be null!"},
        {"too few fields", "V,1\n", 1, "area,address,count[,station[,format]]"},
        {"too many fields", "V,1,1,1,u16,1\n", 1, "area,address,count[,station[,format]]"},
        {"count zero", "V,1,0\n", 1, "count '0'"},
        {"count text", "V,1,two\n", 1, "count 'two'"},
        {"station zero", "V,1,1,0\n", 1, "station '0'"},
        {"station past 247", "V,1,1,300\n", 1, "station '300'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VariablesBadLine, ::testing::ValuesIn(kBadLines),
                         [](const ::testing::TestParamInfo<BadLine>& row) { return qxtest::caseName(row.param.name); });

TEST_F(VariablesFile, DefaultFormatGoesToWordVariablesOnly)
{
    QList<Variable> vars;
    QString error;
    // One line for each way to get a format: a word area takes the default, a bit area doesn't,
    // and a format written on the line overrides it.
    path_ = write("V,0,2\nM,0,8\nAQ,0,1,1,u16\n");
    ASSERT_TRUE(readFile(path_, 1, &vars, &error, qx::host::ValueFormat::U32))
        << error.toStdString();
    EXPECT_EQ(vars[0].format, qx::host::ValueFormat::U32);
    EXPECT_EQ(vars[1].format, qx::host::ValueFormat::U16) << "bits stay 0 or 1";
    EXPECT_EQ(vars[2].format, qx::host::ValueFormat::U16) << "the column wins";

    path_ = write("V,0,2\nV,9,1\n");
    EXPECT_FALSE(readFile(path_, 1, &vars, &error, qx::host::ValueFormat::F32));
    EXPECT_TRUE(error.startsWith(path_ + QStringLiteral(":2: format f32 takes two words"))) << error.toStdString();
}

TEST_F(VariablesFile, EmptyOrMissingFileIsAnError)
{
    QList<Variable> vars;
    QString error;
    // A file with nothing to read is refused and not returned as an empty list.
    EXPECT_FALSE(read("# nothing but comments\n\n", &vars, &error));
    EXPECT_TRUE(error.contains(QLatin1String("no variables"))) << error.toStdString();

    // Emptied so that the text checked next can only come from the second read.
    error.clear();
    EXPECT_FALSE(readFile(dir_.filePath("missing.csv"), 1, &vars, &error));
    EXPECT_TRUE(error.contains(QLatin1String("missing.csv"))) << error.toStdString();
}

// A name outside any one code page, as --vars gives it: read on Windows too.
TEST_F(VariablesFile, PathOfAnyCharactersIsRead)
{
    // The name is given as UTF-8 bytes, two characters of three bytes each, so the result doesn't
    // depend on how the compiler reads this source file.
    const QString path = dir_.filePath("\xe5\x8f\x98\xe9\x87\x8f vars.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("V,0,2\n");
    // The QFile is still in scope when readFile opens the same path, so without this the line
    // could still sit in its buffer.
    file.close();
    QList<Variable> vars;
    QString error;
    ASSERT_TRUE(readFile(path, 1, &vars, &error)) << error.toUtf8().constData();
    ASSERT_EQ(vars.size(), 1);
    EXPECT_EQ(vars[0].count, 2);
}

TEST_F(VariablesFile, ShippedExampleIsAccepted)
{
    QList<Variable> vars;
    QString error;
    // QStringLiteral needs the macro to expand to a string literal, so the build has to define it
    // with its quotes.
    ASSERT_TRUE(readFile(QStringLiteral(QX_HOST_EXAMPLE_VARS), 1, &vars, &error))
        << error.toStdString();
    // The loop sets one flag for each variable, picked by its kind of area. An example file cut
    // down to one kind would still be read but fail the last check.
    bool bits = false;
    bool words = false;
    for (const Variable& v : vars)
        (v.area->isBit() ? bits : words) = true;
    EXPECT_TRUE(bits && words) << "the example covers bit and word areas";
}

} // namespace
