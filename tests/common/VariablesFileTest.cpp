// The variables file cut into lines of fields, the same for every tool that
// reads one, from a path in UTF-8 on Linux and on Windows alike.
#include "tools/common/VariablesFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using Fields = std::vector<std::string>;

// Checks the two steps of reading a variables file: variableFields cuts one line into trimmed
// fields, and readVariablesFile applies the format to a whole file and keeps the line numbers. The
// file tests write real files into the temporary folder and check the lines or the error returned.
struct FieldsCase {
    const char* name;
    std::string line;
    Fields fields;
};

class VariableFields : public testing::TestWithParam<FieldsCase> {};

TEST_P(VariableFields, AreCutAtCommasAndTrimmed)
{
    EXPECT_EQ(qx::tools::variableFields(GetParam().line), GetParam().fields);
}

// The comment is cut off before the fields are trimmed, so "8 # outputs" leaves "8". A blank or
// comment line gives no fields, not one empty field, while "V,," gives three, since each comma
// starts another.
INSTANTIATE_TEST_SUITE_P(
    Lines, VariableFields,
    testing::Values(FieldsCase{"three", "V,0,2", {"V", "0", "2"}},
                    FieldsCase{"five_with_blanks", " M , 8 ,\t16, 2 ,bin\r", {"M", "8", "16", "2", "bin"}},
                    FieldsCase{"comment_after", "Y,0,8 # outputs", {"Y", "0", "8"}},
                    FieldsCase{"comment_only", "# area,address,count", {}},
                    FieldsCase{"blank", " \t\r", {}},
                    FieldsCase{"empty_fields_kept", "V,,", {"V", "", ""}}),
    [](const testing::TestParamInfo<FieldsCase>& row) { return std::string(row.param.name); });

// Writes `bytes` to the file `name` in the test's temporary folder; its path
// in UTF-8.
std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = testing::TempDir() + name;
#ifdef _WIN32
    // UTF-16 needs at most as many units as UTF-8 has bytes, so this size plus one for the
    // terminator is enough.
    std::wstring wide(path.size() + 1, L'\0');
    // With a length of -1 the returned count includes the terminating zero, and the subtraction
    // drops it from the string.
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], static_cast<int>(wide.size())) - 1));
    // Binary mode keeps the line ends as given; in text mode Windows would turn each \n into \r\n.
    std::FILE* file = _wfopen(wide.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

TEST(VariablesFile, KeepsTheLinesWithFieldsAndTheirNumbers)
{
    const std::string path = writeFile("vars-\xC3\xA4.csv", "\xEF\xBB\xBFV,0,2\r\n# a comment\r\n\r\nY,0,8,3\nM,1,1");
    const auto lines = qx::tools::readVariablesFile(path);
    ASSERT_TRUE(lines) << lines.error();
    ASSERT_EQ(lines.value().size(), 3u);
    EXPECT_EQ(lines.value()[0].number, 1);
    EXPECT_EQ(lines.value()[0].fields, (Fields{"V", "0", "2"})) << "the byte order mark is no part of the area";
    EXPECT_EQ(lines.value()[1].number, 4);
    EXPECT_EQ(lines.value()[1].fields, (Fields{"Y", "0", "8", "3"}));
    EXPECT_EQ(lines.value()[2].number, 5);
    EXPECT_EQ(lines.value()[2].fields, (Fields{"M", "1", "1"}));
}

TEST(VariablesFile, AMissingFileSaysSo)
{
    const std::string path = testing::TempDir() + "no-such-vars.csv";
    const auto lines = qx::tools::readVariablesFile(path);
    ASSERT_FALSE(lines);
    // Only the beginning is compared; the reason that follows is not fixed here.
    EXPECT_EQ(lines.error().rfind(path + ": cannot read the variables file: ", 0), 0u) << lines.error();
}

} // namespace
