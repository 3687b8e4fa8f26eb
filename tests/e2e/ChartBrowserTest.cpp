// The chart page as a person sees it: qx-host polls the qx-sim program
// (--pattern, once also with faults) and writes --chart, and Debian's
// headless Chromium opens the page. Its DOM after rendering shows a drawn
// chart per variable with the points the run gave, and a screenshot holds
// the series' colours and the stale shading, checked coarsely, not by
// pixels. The page of the run's --log is drawn the same.
#include "HostProgram.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>

namespace {

using qxtest::HostRun;
using qxtest::runHost;

// Each row is an area, a start and a count. The f32 row joins its two AI words into one value, so
// the series per cycle are 4 + 3 + 1 + 1 = 9, the figure the stale test multiplies by. kSeries has
// to change along with these rows.
const char kVars[] = "V,0,4\nM,0,3\nAI,0,2,,f32\nSV,0,1\n";
// The elements of kVars: V0-V3, M0-M2, one float over AI0-AI1, SV0.
const std::map<QString, int> kSeries{{QStringLiteral("V0"), 4}, {QStringLiteral("M0"), 3},
                                     {QStringLiteral("AI0"), 1}, {QStringLiteral("SV0"), 1}};

// Chromium with the flags a closed machine needs; --no-sandbox only as root,
// where it will not start without it. `console` gets what the page's
// scripts said on the console, errors included.
QByteArray chromium(const QStringList& arguments, const QString& profile, QByteArray* console = nullptr)
{
    // The profile directory comes from the caller's temporary directory, which keeps the run apart
    // from a user's own profile. Logging to stderr is what makes the page's console messages
    // readable below.
    QStringList flags{QStringLiteral("--headless"), QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                      QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                      QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                      QStringLiteral("--user-data-dir=") + profile, QStringLiteral("--enable-logging=stderr"),
                      QStringLiteral("--v=0")};
    if (geteuid() == 0)
        flags << QStringLiteral("--no-sandbox");
    QProcess browser;
    browser.start(QStringLiteral(QX_CHROMIUM), flags + arguments);
    // This fails both when the program does not start and when it runs past two minutes. The check
    // is not fatal, so the caller still gets whatever output there was.
    EXPECT_TRUE(browser.waitForFinished(120000)) << "chromium " << arguments.join(QLatin1Char(' ')).toStdString();
    const QByteArray errors = browser.readAllStandardError();
    EXPECT_EQ(browser.exitCode(), 0) << errors.toStdString();
    // Console messages share stderr with the browser's own log and are picked out by their
    // :CONSOLE mark. The split removes the newlines, so each kept line gets one back.
    if (console)
        for (const QByteArray& line : errors.split('\n'))
            if (line.contains(":CONSOLE"))
                *console += line + '\n';
    return browser.readAllStandardOutput();
}

// What one figure element says about itself. The -1 in rows and points means the attribute was
// absent, which differs from a chart that reports 0.
struct Figure {
    QString name;
    int series = 0;
    int rows = -1;
    int points = -1;
    bool drawn = false;
    bool canvas = false;
};

// The figures of the rendered DOM, by variable.
std::map<QString, Figure> figuresOf(const QByteArray& dom)
{
    std::map<QString, Figure> out;
    const QString text = QString::fromUtf8(dom);
    // A text match, not an HTML parser: class must be the first attribute, and no attribute value
    // may contain a closing angle bracket.
    const QRegularExpression tag(QStringLiteral("<figure class=\"trend\"[^>]*>"));
    auto it = tag.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString attributes = match.captured(0);
        // Gives the quoted value of an attribute in this tag, or an empty string when it is
        // absent; data-series="4" gives 4.
        const auto attribute = [&](const char* name) {
            const QRegularExpression pattern(QStringLiteral("%1=\"([^\"]*)\"").arg(QLatin1String(name)));
            return pattern.match(attributes).captured(1);
        };
        Figure figure;
        figure.name = attribute("data-name");
        figure.series = attribute("data-series").toInt();
        // toInt turns an empty string into 0, so absence is tested first to keep the -1.
        figure.rows = attribute("data-rows").isEmpty() ? -1 : attribute("data-rows").toInt();
        figure.points = attribute("data-points").isEmpty() ? -1 : attribute("data-points").toInt();
        figure.drawn = attribute("data-drawn") == QLatin1String("yes");
        // The search stops at this figure's own closing tag, so a canvas in a later figure does
        // not count for this one.
        const int end = text.indexOf(QStringLiteral("</figure>"), match.capturedEnd());
        figure.canvas = text.mid(match.capturedEnd(), end - match.capturedEnd()).contains(QStringLiteral("<canvas"));
        out[figure.name] = figure;
    }
    return out;
}

// Pixels within a few steps of `colour` on each channel.
int pixelsNear(const QImage& image, QRgb colour, int tolerance = 6)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // All three channels must be within the tolerance; alpha is ignored. With the default
            // 6, a red of 31 accepts 25 to 37.
            count += std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance
                         && std::abs(qBlue(p) - qBlue(colour)) <= tolerance ? 1 : 0;
        }
    return count;
}

// Googletest builds a new fixture for each test, so the directory and the simulator are never
// shared. A test calls startSim first, hands the device it returns to poll, and only then opens
// the page that poll had written.
class ChartInBrowser : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a test that stops early does not leave the simulator
        // running.
        if (sim_.state() != QProcess::NotRunning) {
            sim_.terminate();
            sim_.waitForFinished(10000);
        }
    }

    // The qx-sim program with --pattern and `faults`; its pseudo-terminal.
    QString startSim(const QStringList& faults)
    {
        sim_.start(QStringLiteral(QX_SIM_PROGRAM), QStringList{QStringLiteral("--pattern")} + faults);
        EXPECT_TRUE(sim_.waitForStarted(10000));
        // Output can arrive in pieces, so this waits for a whole line rather than take half a
        // device path. It gives up after ten seconds without output or when the process ends, and
        // the result may then be empty.
        while (!sim_.canReadLine() && sim_.waitForReadyRead(10000)) {
        }
        return QString::fromLocal8Bit(sim_.readLine()).trimmed();
    }

    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    // qx-host over the simulated PLC, writing the page and the log.
    HostRun poll(const QString& device, const QStringList& more)
    {
        QFile vars(path("vars.csv"));
        EXPECT_TRUE(vars.open(QIODevice::WriteOnly));
        vars.write(kVars);
        // Closing flushes the rows to disk before the host reads them.
        vars.close();
        return runHost(QStringList{QStringLiteral("--port"), device, QStringLiteral("--vars"), path("vars.csv"),
                                   QStringLiteral("--chart"), path("chart.html"), QStringLiteral("--log"),
                                   path("poll.csv")} + more);
    }

    std::map<QString, Figure> rendered(const char* page)
    {
        // The virtual time budget lets the page's timers run ahead before the DOM is dumped. The
        // checks are not fatal, so the figures are returned even when one fails.
        QByteArray console;
        const QByteArray dom = chromium({QStringLiteral("--virtual-time-budget=10000"), QStringLiteral("--dump-dom"),
                                         QStringLiteral("file://") + path(page)},
                                        path("profile"), &console);
        EXPECT_FALSE(console.contains("Uncaught")) << console.toStdString();
        EXPECT_TRUE(dom.contains("data-rendered=\"yes\"")) << "the page's script ran to its end";
        EXPECT_FALSE(dom.contains("http-equiv=\"refresh\"")) << "the final page does not reload";
        return figuresOf(dom);
    }

    QImage screenshot(const char* page)
    {
        const QString png = path("shot.png");
        // The capture covers only the window, hence the tall size, which leaves room for charts
        // further down the page.
        chromium({QStringLiteral("--window-size=1200,2400"), QStringLiteral("--screenshot=") + png,
                  QStringLiteral("file://") + path(page)},
                 path("profile"));
        // A missing or unreadable file gives a null image of zero size, in which every pixel count
        // is 0.
        QImage image(png);
        EXPECT_FALSE(image.isNull()) << png.toStdString();
        return image;
    }

    QTemporaryDir dir_;
    QProcess sim_;
};

TEST_F(ChartInBrowser, EachVariableIsDrawnWithThePointsOfTheRun)
{
    const int cycles = 12;
    const HostRun run = poll(startSim({}), {QStringLiteral("--cycles"), QString::number(cycles)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_FALSE(QFile::exists(path("chart.html.tmp")));

    // The first pass checks the page the live run wrote. The second builds a page from poll.csv,
    // without a device, and holds it to the same numbers.
    for (const char* page : {"chart.html", "from-log.html"}) {
        if (QLatin1String(page) == QLatin1String("from-log.html")) {
            const HostRun drawn = runHost({QStringLiteral("--chart"), path(page), QStringLiteral("--from-log"),
                                           path("poll.csv"), QStringLiteral("--vars"), path("vars.csv")});
            ASSERT_EQ(drawn.exitCode, 0) << drawn.err.toStdString();
        }
        const std::map<QString, Figure> figures = rendered(page);
        // Equal sizes together with the lookup of each expected name mean there are no missing and
        // no extra charts.
        ASSERT_EQ(figures.size(), kSeries.size()) << "case: " << page;
        for (const auto& expected : kSeries) {
            const auto found = figures.find(expected.first);
            ASSERT_NE(found, figures.end()) << "case: " << page << " " << expected.first.toStdString();
            const Figure& f = found->second;
            EXPECT_TRUE(f.drawn && f.canvas) << "case: " << page << " " << f.name.toStdString();
            EXPECT_EQ(f.series, expected.second) << "case: " << page << " " << f.name.toStdString();
            EXPECT_EQ(f.rows, cycles) << "case: " << page << " " << f.name.toStdString();
            // Each cycle adds one point per series: V0 has 12 * 4 = 48, AI0 has 12.
            EXPECT_EQ(f.points, cycles * expected.second) << "case: " << page << " " << f.name.toStdString();
        }
    }

    const QImage image = screenshot("chart.html");
    int ink = 0;
    // Ink is anything darker than grey 200 on a white page; 5000 is under 0.2 percent of the
    // 2,880,000 pixels.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
    EXPECT_GT(ink, 5000) << "the page is not blank";
    for (const QRgb colour : {qRgb(0x1f, 0x77, 0xb4), qRgb(0x2c, 0xa0, 0x2c), qRgb(0x94, 0x67, 0xbd)})
        EXPECT_GT(pixelsNear(image, colour), 100) << "series colour " << std::hex << colour;
}

// The shading colour comes from blending each channel: green is 140 * 0.35 + 255 * 0.65 = 214.75,
// rounded to 215, and blue is 255 * 0.65, rounded to 166.
TEST_F(ChartInBrowser, AFaultyLineShowsItsStaleStretches)
{
    const HostRun run = poll(startSim({QStringLiteral("--no-reply"), QStringLiteral("0.3"), QStringLiteral("--seed"),
                                       QStringLiteral("3")}),
                             {QStringLiteral("--cycles"), QStringLiteral("15"), QStringLiteral("--retry-limit"),
                              QStringLiteral("0"), QStringLiteral("--timeout-ms"), QStringLiteral("30")});
    // A run with faults need not end in 0, so only exit code 2 stops the test here.
    ASSERT_NE(run.exitCode, 2) << run.err.toStdString();
    QFile page(path("chart.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // Looking in the raw file first separates a run that recorded nothing stale from a page that
    // fails to draw it.
    ASSERT_TRUE(page.readAll().contains("\"stale\"]")) << "the data holds stale stretches";
    const std::map<QString, Figure> figures = rendered("chart.html");
    ASSERT_EQ(figures.size(), kSeries.size());
    int points = 0;
    for (const auto& entry : figures)
        points += entry.second.points;
    // A run without gaps would give 15 * 9 = 135 points, so at least one must be missing.
    EXPECT_LT(points, 15 * 9) << "stale rows draw no points";
    // rgba(255, 140, 0, 0.35) over white.
    EXPECT_GT(pixelsNear(screenshot("chart.html"), qRgb(255, 215, 166), 8), 200) << "stale stretches are shaded";
}

} // namespace
