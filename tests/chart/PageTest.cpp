// The page: self-contained, a figure per trend grouped by area in the area
// table's order, the data thinned and escaped, live pages reloading and
// the final one not; and its file, replaced whole at most once a second.
#include "tools/chart/ChartPage.h"
#include "tools/chart/PageFile.h"
#include "tools/common/Utf8File.h"

#include "TempPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using namespace qx::chart;

// Rows 100 ms apart with values cycling through 0 to 6, the same for each element. Every tenth
// row, starting with row 9, is stale, so the first mark runs from 900 to 1000 ms.
Trend trendOf(const std::string& area, int address, std::vector<std::string> elements, std::size_t rows)
{
    TrendKey key;
    key.area = area;
    key.address = address;
    key.format = area == "M" || area == "X" ? "bit" : "u16";
    key.elements = std::move(elements);
    Trend trend(key);
    for (std::size_t r = 0; r < rows; ++r)
        trend.add(static_cast<WallMs>(r) * 100, r % 10 == 9 ? Freshness::Stale : Freshness::Ok,
                  std::vector<double>(trend.elements(), static_cast<double>(r % 7)));
    return trend;
}

// The trends go in as V, X, M, V, which is not the order the page shows, so grouping can be told
// from plain insertion order. The title holds angle brackets for the escaping test. `rows` must be
// at least 1, because rows - 1 is unsigned and would wrap at 0.
Chart sampleChart(std::size_t rows = 50)
{
    Chart chart;
    chart.header.title = "qx-host on /dev/ttyUSB0 <test>";
    chart.header.line = "/dev/ttyUSB0 at 9600 8N1";
    chart.header.stations = "1";
    chart.header.start = 0;
    chart.header.end = static_cast<WallMs>(rows - 1) * 100;
    chart.header.figures = {{"link", "cycles 50"}};
    chart.trends.push_back(trendOf("V", 100, {"V100", "V101"}, rows));
    chart.trends.push_back(trendOf("X", 0, {"X0"}, rows));
    chart.trends.push_back(trendOf("M", 8, {"M8", "M9", "M10"}, rows));
    chart.trends.push_back(trendOf("V", 0, {"V0"}, rows));
    return chart;
}

// Cuts out the JSON between its opening tag and the next closing script tag. Without the opening
// tag it gives an empty string, so the searches made in it fail instead of matching elsewhere in
// the page.
std::string dataOf(const std::string& page)
{
    const std::string open = "<script type=\"application/json\" id=\"qx-chart-data\">";
    const std::size_t from = page.find(open);
    const std::size_t to = page.find("</script>", from);
    return from == std::string::npos ? std::string() : page.substr(from + open.size(), to - from - open.size());
}

// The rows of each trend in the page's data, counted by their brackets.
std::vector<std::size_t> rowCounts(const std::string& data)
{
    std::vector<std::size_t> counts;
    // For `"rows":[[0,1],[100,2]]` the offset 7 lands on the outer bracket and takes the depth to
    // 1. Each row's bracket takes it to 2 and is counted, here twice, and the closing outer
    // bracket brings it to 0 and ends the scan. Starting anywhere but on a bracket would leave the
    // depth at 0 and stop at once.
    for (std::size_t at = data.find("\"rows\":["); at != std::string::npos; at = data.find("\"rows\":[", at + 1)) {
        std::size_t rows = 0;
        int depth = 0;
        for (std::size_t i = at + 7; i < data.size(); ++i) {
            depth += data[i] == '[' ? 1 : data[i] == ']' ? -1 : 0;
            rows += depth == 2 && data[i] == '[' ? 1u : 0u;
            if (depth == 0)
                break;
        }
        counts.push_back(rows);
    }
    return counts;
}

TEST(ChartPage, FiguresAreGroupedByAreaInTheTablesOrder)
{
    const std::string page = renderPage(sampleChart(), PageOptions());
    std::vector<std::string> areas, names;
    // Named variables, not temporaries: the regex iterators keep pointing at both the pattern and
    // the page while the loop runs.
    const std::regex section("<section class=\"area\" data-area=\"([A-Z]+)\">");
    for (std::sregex_iterator it(page.begin(), page.end(), section), end; it != end; ++it)
        areas.push_back((*it)[1]);
    const std::regex figure("<figure class=\"trend\" id=\"trend-([0-9]+)\" data-name=\"([A-Z0-9]+)\"");
    for (std::sregex_iterator it(page.begin(), page.end(), figure), end; it != end; ++it)
        names.push_back((*it)[2].str() + "#" + (*it)[1].str());
    // X comes before M and M before V, though the chart was built V, X, M, V. The number after #
    // is the trend's index in the chart, so V100 stays 0 and V0 stays 3 after the regrouping.
    EXPECT_EQ(areas, (std::vector<std::string>{"X", "M", "V"}));
    EXPECT_EQ(names, (std::vector<std::string>{"X0#1", "M8#2", "V100#0", "V0#3"}))
        << "each figure keeps its trend's index; a file's order within an area";
    EXPECT_NE(page.find("data-series=\"3\""), std::string::npos);
}

TEST(ChartPage, LivePagesReloadAndTheFinalOneDoesNot)
{
    const struct {
        const char* name;
        bool live;
        bool reloads;
        const char* state;
    } cases[] = {{"live", true, true, "data-state=\"live\""}, {"final", false, false, "data-state=\"final\""}};
    for (const auto& c : cases) {
        PageOptions options;
        options.live = c.live;
        const std::string page = renderPage(sampleChart(), options);
        // Compares whether the refresh tag is present with whether it should be, so the final page
        // fails if it has the tag just as the live one fails without it.
        EXPECT_EQ(page.find("<meta http-equiv=\"refresh\" content=\"2\">") != std::string::npos, c.reloads)
            << "case: " << c.name;
        EXPECT_NE(page.find(c.state), std::string::npos) << "case: " << c.name;
    }
}

TEST(ChartPage, ThePageIsWholeAndFetchesNothing)
{
    // An assertion, because without the library built in the checks below would fail for that
    // reason alone.
    ASSERT_TRUE(chartLibraryBuiltIn()) << "the build inlines dygraphs (libjs-dygraphs)";
    const std::string page = renderPage(sampleChart(), PageOptions());
    EXPECT_NE(page.find("Dygraph"), std::string::npos);
    EXPECT_NE(page.find("new Dygraph(plot"), std::string::npos) << "the page's own script";
    // Each of these would make a browser load something or look for another file. The leading
    // space limits src and href to whole attribute names. The search covers the inlined library as
    // well as the page's own markup.
    for (const char* fetch : {" src=", " href=", "sourceMappingURL", "@import", "url("})
        EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
    // "</html>\n" is 8 characters long, so its last occurrence at size - 8 means that nothing
    // follows it.
    EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
    // Two renderings must agree byte for byte, so the output can depend on the chart and the
    // options but not on the time of rendering.
    EXPECT_EQ(page, renderPage(sampleChart(), PageOptions())) << "the same chart gives the same bytes";
}

TEST(ChartPage, TextIsEscapedAndNumbersWrittenAsTheyAre)
{
    Chart chart = sampleChart();
    TrendKey key;
    key.area = "V";
    key.address = 7;
    key.format = "u32";
    key.elements = {"</script><b>"};
    Trend odd(key);
    // 305419896 must come out in full without an exponent, and -0.100000001 with all its digits.
    // JSON has no NaN, so a reading that is none becomes null.
    odd.add(0, Freshness::Ok, {305419896});
    odd.add(100, Freshness::Ok, {1.5});
    odd.add(200, Freshness::Ok, {std::nan("")});
    odd.add(300, Freshness::Ok, {-0.100000001});
    // Its time lies between the last two rows, but a write is no reading: it goes to the separate
    // "writes" list and leaves the rows as they are.
    odd.addWrite(250, "V7 = 1 done");
    chart.trends.push_back(odd);
    const std::string page = renderPage(chart, PageOptions());
    EXPECT_NE(page.find("<h1>qx-host on /dev/ttyUSB0 &lt;test&gt;</h1>"), std::string::npos);
    const std::string data = dataOf(page);
    EXPECT_EQ(data.find("</script>"), std::string::npos);
    EXPECT_NE(data.find("\"\\u003c/script\\u003e\\u003cb\\u003e\""), std::string::npos);
    EXPECT_NE(data.find("[0,305419896],[100,1.5],[200,null],[300,-0.100000001]"), std::string::npos);
    EXPECT_NE(data.find("\"writes\":[[250,\"V7 = 1 done\"]]"), std::string::npos);
    EXPECT_NE(data.find("\"marks\":[[900,1000,\"stale\"]"), std::string::npos) << "the stale rows of the first trend";
}

// With 100 intervals the most a trend may keep is 100 * (2 * elements + 1) + 2 rows: 502, 302, 702
// and 302 for the four trends. The lower limit of 100 catches thinning that drops too much. Fifty
// rows are fewer than the intervals and stay whole.
TEST(ChartPage, LongTrendsAreThinnedToTheChartsWidth)
{
    PageOptions options;
    options.intervals = 100;
    const std::vector<std::size_t> counts = rowCounts(dataOf(renderPage(sampleChart(100000), options)));
    // In the order of the chart's trends, V100, X0, M8 and V0, not in the order of the figures.
    const std::size_t elements[] = {2, 1, 3, 1};
    ASSERT_EQ(counts.size(), 4u);
    for (std::size_t t = 0; t < counts.size(); ++t) {
        EXPECT_LE(counts[t], options.intervals * (2 * elements[t] + 1) + 2) << "trend " << t;
        EXPECT_GE(counts[t], options.intervals) << "trend " << t;
    }
    EXPECT_EQ(rowCounts(dataOf(renderPage(sampleChart(50), options))), (std::vector<std::size_t>{50, 50, 50, 50}))
        << "short trends are kept whole";
}

class PageFile : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path_.c_str()); }

    // Binary, so the text can be compared byte for byte with what was rendered. A file that cannot
    // be opened gives an empty string.
    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool exists(const std::string& path) const { return std::ifstream(path).good(); }

    std::string path_ = qxtest::tempPath("qx-chart-page", ".html");
};

// The times are handed to update(), so the test needs no waiting. Writes happen at 0, 1000 and
// 2100 ms; 500 is too soon after the first, and 1900 only 900 ms after the second.
TEST_F(PageFile, ThePageIsRewrittenAtMostOnceASecondAndLastWithoutReload)
{
    LivePage page(path_);
    Chart chart = sampleChart();
    std::string error;
    const auto t0 = LivePage::Clock::now();
    const struct {
        const char* name;
        std::chrono::milliseconds at;
        int writes;
    } steps[] = {{"first", std::chrono::milliseconds(0), 1}, {"too soon", std::chrono::milliseconds(500), 1},
                 {"a second on", std::chrono::milliseconds(1000), 2}, {"too soon again", std::chrono::milliseconds(1900), 2},
                 {"later", std::chrono::milliseconds(2100), 3}};
    for (const auto& step : steps) {
        // An update that comes too soon still returns true: skipping a write is no failure, and
        // the page from the last write stays in place.
        ASSERT_TRUE(page.update(chart, t0 + step.at, &error)) << error;
        EXPECT_EQ(page.writes(), step.writes) << "case: " << step.name;
        EXPECT_NE(contents(path_).find("http-equiv=\"refresh\""), std::string::npos) << "case: " << step.name;
        EXPECT_FALSE(exists(path_ + ".tmp")) << "case: " << step.name;
    }
    // finish() takes no time and writes even if the last update has just done so; otherwise a page
    // that keeps reloading would remain. The result must equal a page rendered with the default
    // options, which have no reload.
    ASSERT_TRUE(page.finish(chart, &error)) << error;
    EXPECT_EQ(contents(path_).find("http-equiv=\"refresh\""), std::string::npos);
    EXPECT_EQ(contents(path_), renderPage(chart, PageOptions()));
}

// A path of any characters, as UTF-8: on Windows the narrow file calls
// would take it in the system's code page and miss it.
TEST_F(PageFile, APathOfAnyCharactersIsWrittenAndReplaced)
{
    // The escapes are the UTF-8 bytes of two characters outside ASCII.
    const std::string path = qxtest::tempPath("qx-chart-\xe5\x9b\xbe\xe8\xa1\xa8", ".html");
    std::string error;
    ASSERT_TRUE(replaceFile(path, "first", &error)) << error;
    // The second call meets a file that already exists. On Windows a plain std::rename fails in
    // that case, so the replacement has to allow for it.
    ASSERT_TRUE(replaceFile(path, "second", &error)) << error;
    {
        // The handle lives only within this block, so it is gone before the file is removed;
        // Windows normally refuses to delete a file that is still open.
        const qx::tools::File file = qx::tools::openFile(path, "rb");
        ASSERT_TRUE(file) << "the page under its own name";
        char text[16] = {};
        EXPECT_EQ(std::string(text, std::fread(text, 1, sizeof text, file.get())), "second");
    }
    EXPECT_FALSE(qx::tools::openFile(path + ".tmp", "rb")) << "the temporary file is gone";
    // This path is not path_, so TearDown would leave it behind.
    qx::tools::removeFile(path);
}

TEST_F(PageFile, APathThatCannotBeWrittenFailsSayingWhich)
{
    std::string error;
    const std::string path = ::testing::TempDir() + "no-such-folder/chart.html";
    EXPECT_FALSE(replaceFile(path, "x", &error));
    // The message must start with the option and the path the user gave, then name the temporary
    // file that could not be opened. What follows it, such as the system's reason, is left open.
    EXPECT_EQ(error.rfind("--chart " + path + ": cannot write " + path + ".tmp", 0), 0u) << error;
}

} // namespace
