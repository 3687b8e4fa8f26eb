// Address series for copies: the series, the replacement at the area's ends
// and the question.
#include "addressing/AddressSeries.h"
#include "registers/RegisterArea.h"

#include "TestHex.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const char* const kQuestion = "Copy has exceeded the maximum limit of the address, and to be continue copy?";
const char* const kQuestionChinese = "复制已超出地址最大限制, 是否继续复制?";

// One call of buildAddressSeries and its expected results. The start is not part of the series:
// start 1000 with step 10 begins at 1010.
struct SeriesCase {
    const char* name;
    const char* area;
    int start;
    int copies;
    int step;
    int language;
    const char* texts;   // space-separated
    const char* numbers; // space-separated
    const char* result;  // UTF-8
};

// Each entry is start plus a multiple of the step, held at the area's ends only afterwards. Start
// -5 with step 2 gives the sums -3, -1 and 1, hence 0 0 1; counting on from a held 0 would give 0
// 2 4. The question is asked as soon as one sum lies outside, even if the last is inside again,
// but not when a sum just reaches the end.
const SeriesCase kSeriesCases[] = {
    {"third copy held at the last address", "X", 1000, 3, 10, 1, "1010 1020 1023", "1010 1020 1023", kQuestion},
    {"series that ends at the last address", "X", 1003, 2, 10, 1, "1013 1023", "1013 1023", ""},
    {"one copy onto the last address", "X", 1013, 1, 10, 1, "1023", "1023", ""},
    {"one copy past the last address", "X", 1014, 1, 10, 1, "1023", "1023", kQuestion},
    {"SM ends at 214", "SM", 0, 2, 107, 1, "107 214", "107 214", ""},
    {"SV ends at 153", "SV", 150, 3, 1, 1, "151 152 153", "151 152 153", ""},
    {"Chinese question", "V", 14840, 2, 5, 0, "14845 14846", "14845 14846", kQuestionChinese},
    {"language 2 asks nothing", "X", 1014, 2, 10, 2, "1023 1023", "1023 1023", ""},
    {"language -1 asks nothing", "X", 1014, 1, 10, -1, "1023", "1023", ""},
    {"step 0 repeats the start", "C", 7, 3, 0, 1, "7 7 7", "7 7 7", ""},
    {"downwards", "M", 100, 3, -30, 1, "70 40 10", "70 40 10", ""},
    {"no copies", "X", 0, 0, 1, 1, "", "", ""},
    {"negative copies", "X", 0, -3, 1, 1, "", "", ""},
    {"unknown area", "Q", 0, 5, 1, 1, "", "", ""},
    {"lower-case name", "x", 1014, 5, 10, 1, "", "", ""},
    // Below 0 lies outside the area: held at 0, never written as 4294967295.
    {"negative start", "X", -5, 3, 2, 1, "0 0 1", "0 0 1", kQuestion},
    {"falling below 0", "X", 10, 3, -4, 1, "6 2 0", "6 2 0", kQuestion},
    {"negative start, Chinese", "X", -5, 1, 2, 0, "0", "0", kQuestionChinese},
    // Sums beyond 32 bits are past the area; wrapped round they would land
    // inside it (-2147483549, then 98).
    {"sum beyond 32 bits", "X", 100, 2, INT_MAX, 1, "1023 1023", "1023 1023", kQuestion},
    {"largest start plus 1", "V", INT_MAX, 1, 1, 1, "14846", "14846", kQuestion},
    {"smallest start minus 1", "V", INT_MIN, 1, -1, 1, "0", "0", kQuestion},
};

// Brings the numbers into the table's form; an empty vector becomes an empty text, as the rows
// without copies expect.
QString joined(const QVector<int>& numbers)
{
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return texts.join(QLatin1String(" "));
}

TEST(AddressSeries, SeriesAndQuestion)
{
    for (const SeriesCase& c : kSeriesCases) {
        // Both lists start with an entry that belongs to no row, so a call that appends without
        // clearing fails, also where the expected series is empty.
        QStringList texts{QString::fromLatin1("stale")};
        QVector<int> numbers{-7};
        const QString result =
            qx::buildAddressSeries(QString::fromLatin1(c.area), c.start, c.copies, c.step, texts, numbers, c.language);
        // Digits and spaces read the same in whatever codec toStdString uses; the question may be
        // Chinese and so goes through utf8.
        EXPECT_EQ(texts.join(QLatin1String(" ")).toStdString(), c.texts) << "case: " << c.name;
        EXPECT_EQ(joined(numbers).toStdString(), c.numbers) << "case: " << c.name;
        EXPECT_EQ(utf8(result), c.result) << "case: " << c.name;
    }
}

// Every area's series stops at its own last address.
TEST(AddressSeries, EveryAreaStopsAtItsLastAddress)
{
    for (const qx::RegisterArea& area : qx::kRegisterAreas) {
        QStringList texts;
        QVector<int> numbers;
        // The sums are the last address and one beyond it, for X 1023 and 1024. Both entries come
        // out as 1023, but only the second is held there, and it alone causes the question.
        const QString result = qx::buildAddressSeries(QString::fromLatin1(area.name), area.lastAddress - 1, 2, 1,
                                                      texts, numbers, 1);
        const QString last = QString::number(area.lastAddress);
        // The parentheses are needed: the preprocessor would take the comma inside the braces as a
        // separator of macro arguments.
        EXPECT_EQ(texts, (QStringList{last, last})) << "area: " << area.name;
        EXPECT_EQ(numbers, (QVector<int>{area.lastAddress, area.lastAddress})) << "area: " << area.name;
        EXPECT_EQ(utf8(result), kQuestion) << "area: " << area.name;
    }
}

// A request for more copies than any screen holds is not served, so that a
// wild count cannot make the editor build billions of entries.
TEST(AddressSeries, CopiesAreCapped)
{
    QStringList texts;
    QVector<int> numbers;
    // Step 0 keeps every sum at 0, so the largest permitted count is tested without reaching the
    // end of the area and its question.
    EXPECT_EQ(qx::buildAddressSeries(QString::fromLatin1("V"), 0, qx::kMaxSeriesCopies, 0, texts, numbers, 1), QString());
    // ASSERT ends the test here on a wrong size, as last() must not be called on an empty list.
    ASSERT_EQ(texts.size(), qx::kMaxSeriesCopies);
    ASSERT_EQ(numbers.size(), qx::kMaxSeriesCopies);
    EXPECT_EQ(texts.last(), QString::fromLatin1("0"));

    // The lists still hold the entries of the full series when the first refused call is made, so
    // finding them empty shows that a refusal clears them. It also returns no question.
    for (int copies : {qx::kMaxSeriesCopies + 1, INT_MAX}) {
        EXPECT_EQ(qx::buildAddressSeries(QString::fromLatin1("V"), 0, copies, 1, texts, numbers, 1), QString())
            << "copies: " << copies;
        EXPECT_TRUE(texts.isEmpty()) << "copies: " << copies;
        EXPECT_TRUE(numbers.isEmpty()) << "copies: " << copies;
    }
}

} // namespace
