// Checking of typed addresses: the rules in their order, the number written
// back, and the range of every area of the table.
#include "addressing/AddressCheck.h"
#include "addressing/EditorMessages.h"
#include "registers/RegisterArea.h"

#include "TestHex.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

namespace {

// A start value that no text in the table parses to. Finding it after a call shows that the check
// returned before it wrote a number.
constexpr int kUntouched = 424242;

// One call of checkAddress with its expected results. Language 0 is Chinese and 1 English; other
// languages give no message, so there an empty message does not mean that the address was
// accepted.
struct CheckCase {
    const char* name;
    const char* area;
    const char* text;
    // Added to the address for the upper bound: 1023 with span 1 makes 1024 and fails on X, while
    // 1030 with span -10 makes 1020 and passes.
    int span;
    int language;
    int addressType;
    const char* message; // UTF-8
    int address;         // kUntouched: the check must not write it
};

// Rows that break two rules at once fix the order: kind, emptiness, spaces, number, then area and
// range. V with an empty text asked for a bit reports the kind, not the emptiness. An unknown area
// passes as a word area, so Q reports a mismatch for addressType 0 and an unknown area only for 1,
// by which time the number has been written.
const CheckCase kCheckCases[] = {
    {"last X address", "X", "1023", 0, 1, 0, "", 1023},
    {"span past the last X address", "X", "1023", 1, 1, 0, "Address Format:ddd, range:0~1023", 1023},
    {"M past its last address", "M", "12287", 0, 1, 0, "Address Format:dddd, range: 0~12286", 12287},
    {"last M address", "M", "12286", 0, 1, 0, "", 12286},
    {"SV past its last address", "SV", "154", 0, 1, 1, "Address Format:dddd, range: 0~153", 154},
    {"word area asked for a bit", "V", "5", 0, 1, 0, "The register and address type isn't match!", kUntouched},
    {"kind before emptiness", "V", "", 0, 1, 0, "The register and address type isn't match!", kUntouched},
    {"bit area asked for a word", "Y", "5", 0, 1, 1, "The register and address type isn't match!", kUntouched},
    {"type mismatch, Chinese", "V", "5", 0, 0, 0, "寄存器和地址类型不匹配!", kUntouched},
    {"empty text", "V", "", 0, 1, 1, "The register address can not be null!", kUntouched},
    {"empty text, Chinese", "V", "", 0, 0, 1, "寄存器地址不能为空!", kUntouched},
    {"space inside", "X", "1 0", 0, 1, 0, "The register address can not contain spaces!", kUntouched},
    {"leading space", "X", " 10", 0, 1, 0, "The register address can not contain spaces!", kUntouched},
    {"spaces, Chinese", "X", "10 ", 0, 0, 0, "寄存器地址不能包含空格!", kUntouched},
    {"tab is left to the number parser", "X", "\t10", 0, 1, 0, "", 10},
    {"a sign is left to the number parser", "X", "+7", 0, 1, 0, "", 7},
    {"a negative span lowers the upper bound's sum", "X", "1030", -10, 1, 0, "", 1030},
    {"a negative span keeps the lower bound", "X", "-1", -10, 1, 0, "Address Format:ddd, range:0~1023", -1},
    {"tab inside is no number", "X", "1\t0", 0, 1, 0, "Address Format:ddd, range:0~1023", -1},
    {"letters", "S", "abc", 0, 1, 0, "Address Format:dddd, range: 0~2047", -1},
    {"hexadecimal is no base-10 number", "S", "0x10", 0, 1, 0, "Address Format:dddd, range: 0~2047", -1},
    {"negative address", "C", "-1", 0, 1, 0, "Address Format:dddd, range: 0~255", -1},
    {"range, Chinese", "V", "14847", 0, 0, 1, "地址格式: ddddd, 范围: 0~14846", 14847},
    {"unknown area", "Q", "5", 0, 1, 1, "Register error!", 5},
    {"unknown area, Chinese", "Q", "5", 0, 0, 1, "无此寄存器!", 5},
    {"unknown area with a letter address", "Q", "abc", 0, 1, 1, "Register error!", -1},
    {"unknown area asked for a bit", "Q", "5", 0, 1, 0, "The register and address type isn't match!", kUntouched},
    {"names are case-sensitive", "x", "5", 0, 1, 0, "The register and address type isn't match!", kUntouched},
    {"lower-case name as a word area", "x", "5", 0, 1, 1, "Register error!", 5},
    {"language 2 stops at the empty text", "V", "", 0, 2, 1, "", kUntouched},
    {"language 2 still parses", "X", "5000", 0, 2, 0, "", 5000},
    {"language -1 still parses", "X", "5000", 0, -1, 0, "", 5000},
    {"language 2 accepts as well", "X", "5", 0, 2, 0, "", 5},
    // address + span beyond 32 bits must fail, not wrap round to a negative sum.
    {"largest address plus 1", "X", "2147483647", 1, 1, 0, "Address Format:ddd, range:0~1023", 2147483647},
    {"largest span", "V", "1", INT_MAX, 1, 1, "Address Format:ddddd, range: 0~14846", 1},
    {"number beyond 32 bits", "V", "2147483648", 0, 1, 1, "Address Format:ddddd, range: 0~14846", -1},
};

TEST(AddressCheck, RulesInTheirOrder)
{
    for (const CheckCase& c : kCheckCases) {
        // Set anew for each row, so that a number written by an earlier row cannot pass for this
        // one's.
        int address = kUntouched;
        const QString message = qx::checkAddress(QString::fromUtf8(c.area), QString::fromUtf8(c.text), address,
                                                 c.span, c.language, c.addressType);
        // utf8 returns a std::string, so this compares contents and not pointers.
        EXPECT_EQ(utf8(message), c.message) << "case: " << c.name;
        // Checked for refused rows too, since a range failure still hands back the parsed number,
        // such as 12287 for M.
        EXPECT_EQ(address, c.address) << "case: " << c.name;
    }
}

// Every area accepts 0 and its last address and refuses one further with its
// group's range message; a bit area wants addressType 0, a word area 1.
TEST(AddressCheck, EveryAreaHoldsItsRange)
{
    // Keyed by range group because areas may share a message. A new group needs its text here, or
    // at() below throws and fails the test.
    const std::map<qx::EditorRange, const char*> english = {
        {qx::EditorRange::XY, "Address Format:ddd, range:0~1023"},
        {qx::EditorRange::M, "Address Format:dddd, range: 0~12286"},
        {qx::EditorRange::SM, "Address Format:dddd, range: 0~214"},
        {qx::EditorRange::S, "Address Format:dddd, range: 0~2047"},
        {qx::EditorRange::T, "Address Format:dddd, range: 0~1023"},
        {qx::EditorRange::C, "Address Format:dddd, range: 0~255"},
        {qx::EditorRange::V, "Address Format:ddddd, range: 0~14846"},
        {qx::EditorRange::SV, "Address Format:dddd, range: 0~153"},
    };
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        const QString name = QString::fromLatin1(area.name);
        const int type = area.isBit() ? 0 : 1;
        int address = kUntouched;
        EXPECT_EQ(qx::checkAddress(name, QString::number(0), address, 0, 1, type), QString()) << "area: " << area.name;
        // The sum lands exactly on the last address, for X 1021 + 2 = 1023, so this fails if the
        // bound excludes its own end.
        EXPECT_EQ(qx::checkAddress(name, QString::number(area.lastAddress - 2), address, 2, 1, type), QString())
            << "area: " << area.name;
        // The address itself is valid and only the sum is one too far, for X 1023 + 1 = 1024. The
        // refusal therefore proves that the span is counted.
        EXPECT_EQ(utf8(qx::checkAddress(name, QString::number(area.lastAddress), address, 1, 1, type)),
                  english.at(area.editorRange))
            << "area: " << area.name;
        // The accepted call before left lastAddress - 2 here, so this value can only come from the
        // refused call.
        EXPECT_EQ(address, area.lastAddress) << "area: " << area.name;
        // Address 0 is in range everywhere, which leaves the flipped type as the only reason to
        // refuse.
        EXPECT_EQ(utf8(qx::checkAddress(name, QString::number(0), address, 0, 1, 1 - type)),
                  "The register and address type isn't match!")
            << "area: " << area.name;
    }
}

// A text that is no number, or does not fit 32 bits, gives -1, the same result as the text "-1";
// callers cannot tell them apart. Blanks around a number are accepted here (" 12 " gives 12), so
// refusing spaces is the work of checkAddress, before it parses.
TEST(AddressCheck, TextToNumber)
{
    const struct {
        const char* text;
        int number;
    } cases[] = {
        {"0", 0}, {"14846", 14846}, {"-1", -1}, {"+7", 7}, {" 12 ", 12}, {"", -1}, {"abc", -1},
        {"0x10", -1}, {"1.5", -1}, {"2147483647", INT_MAX}, {"2147483648", -1}, {"-2147483648", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qx::addressFromText(QString::fromLatin1(c.text)), c.number) << "case: \"" << c.text << '"';
}

} // namespace
