/*
 * Feeds the polled values into a live chart page and into short sparklines, and separately draws a
 * chart from a saved log. The constructor makes one trend and one store of recent values per
 * variable, in the same order, so a single index serves variables_, chart_.trends and recent_.
 * start writes the first page, cycle adds readings and write marks and updates the page when it is
 * due, and finish writes the last state. Without a chart path there is no page_, and cycle keeps
 * only the recent values.
 */
#include "ChartFeed.h"

#include "ExitStatus.h"
#include "Screen.h"
#include "TimeText.h"
#include "VariableView.h"
#include "tools/chart/LogReader.h"
#include "tools/chart/Thinning.h"
#include "tools/chart/WallTime.h"

#include <QTextCodec>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#ifndef _WIN32
#include <langinfo.h>
#endif

namespace qx::host {

namespace {

// Rows a trend keeps in memory during a run of hours; each interval's
// extremes survive the thinning that holds it there.
constexpr std::size_t kTrendRowLimit = 20000;
constexpr std::size_t kRecentReadings = 20;

// The local time now, as the log writes it.
chart::LogTime localNow()
{
    // The round trip through text yields the UTC offset along with the time; the constructor takes
    // zone_ from it.
    const std::string text = isoLocalTime(std::chrono::system_clock::now());
    chart::LogTime time;
    chart::parseLogTime(text.data(), text.size(), &time);
    return time;
}

// Builds a trend's identity and the names of its elements. In a word area, address 100 with count
// 4 and two words a value gives 4 / 2 = 2 elements, named by the area with 100 and 102; a bit area
// has one element per bit.
chart::TrendKey keyOf(const Variable& variable)
{
    chart::TrendKey key;
    key.area = variable.area->name;
    key.address = variable.address;
    key.station = variable.station;
    key.format = variable.area->isBit() ? "bit" : formatName(variable.format);
    key.wordsPerValue = variable.area->isBit() ? 1 : wordsPerValue(variable.format);
    const int values = variable.area->isBit() ? variable.count : variable.count / key.wordsPerValue;
    for (int i = 0; i < values; ++i)
        key.elements.push_back(key.area + std::to_string(variable.address + i * key.wordsPerValue));
    return key;
}

// A status other than Ok or Stale becomes NeverRead, so a value added to the enum would need its
// own case here.
chart::Freshness freshnessOf(Freshness status)
{
    return status == Freshness::Ok ? chart::Freshness::Ok
         : status == Freshness::Stale ? chart::Freshness::Stale : chart::Freshness::NeverRead;
}

// The values as numbers: hex and bin as their words, a float that is no number as none.
std::vector<double> numbersOf(const HostLoop& loop, const Variable& variable, WordOrder order)
{
    const std::vector<ShownValue> shown = shownValues(loop, variable, order);
    const std::vector<std::uint16_t> raw = rawValues(loop, variable);
    const bool oneWord = variable.area->isBit() || wordsPerValue(variable.format) == 1;
    std::vector<double> out;
    // A one-word value that is not shown as a number falls back to its raw word, so hex 0x00FF is
    // plotted as 255. Values of several words get NaN instead, since raw[i] would be a single word
    // and not the one belonging to value i.
    for (std::size_t i = 0; i < shown.size(); ++i)
        out.push_back(shown[i].isNumber ? shown[i].number : oneWord && i < raw.size() ? raw[i] : std::nan(""));
    return out;
}

// Compares half-open address ranges within one area and station: address 10 with count 5 covers 10
// to 14, so it overlaps 14 with count 1 but not 15 with count 1.
bool overlaps(const Variable& a, const Variable& b)
{
    return a.area == b.area && a.station == b.station && a.address < b.address + b.count
        && b.address < a.address + a.count;
}

// Blocks where the terminal takes UTF-8: the table is printed in Qt's local
// encoding, which must be UTF-8 (not so on Windows' ANSI code pages), and
// on POSIX the locale's own character set too, as Qt 5 takes UTF-8 for the
// C locale's ASCII.
chart::Glyphs glyphsFor(const Options& options)
{
    const QTextCodec* codec = QTextCodec::codecForLocale();
    // 106 is the number the IANA character set registry gives UTF-8.
    bool utf8 = codec && codec->mibEnum() == 106;
#ifndef _WIN32
    utf8 = utf8 && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
#endif
    return options.ascii || !utf8 ? chart::Glyphs::Ascii : chart::Glyphs::Blocks;
}

std::string stationsOf(const QList<Variable>& variables)
{
    // The set sorts and drops repeats: variables on stations 3, 1 and 3 give "1, 3".
    std::set<int> stations;
    for (const Variable& variable : variables)
        stations.insert(variable.station);
    std::string out;
    for (int station : stations)
        out += (out.empty() ? "" : ", ") + std::to_string(station);
    return out;
}

} // namespace

ChartFeed::ChartFeed(const Options& options, const QList<Variable>& variables, const QString& line)
    : options_(options), variables_(variables), glyphs_(glyphsFor(options))
{
    for (const Variable& variable : variables_) {
        chart_.trends.emplace_back(keyOf(variable));
        recent_.emplace_back(kRecentReadings);
    }
    chart_.header.title = "qx-host on " + options.line.device.toStdString();
    if (options.line.device.isEmpty())
        chart_.header.title = "qx-host on the simulated PLC";
    chart_.header.line = line.toStdString();
    chart_.header.stations = stationsOf(variables_);
    // Must be set before the first call of now(), which converts to this offset. It is not updated
    // later, so the chart's times stay in one offset even when the local clock changes during the
    // run.
    zone_ = localNow().offsetMinutes;
    chart_.header.start = chart_.header.end = now();
    if (!options.chartPath.isEmpty())
        page_ = std::make_unique<chart::LivePage>(options.chartPath.toStdString());
}

bool ChartFeed::start(QString* error)
{
    if (!page_)
        return true;
    if (!chart::chartLibraryBuiltIn()) {
        *error = QStringLiteral("--chart: this qx-host was built without dygraphs: install libjs-dygraphs and build it again");
        return false;
    }
    std::string why;
    // This first update comes before any reading, so a page that cannot be written is reported
    // through error at once instead of in the middle of the run.
    if (page_->update(chart_, chart::LivePage::Clock::now(), &why))
        return true;
    *error = QString::fromStdString(why);
    return false;
}

void ChartFeed::cycle(const Session& session)
{
    // One time serves all the variables and write marks of the cycle, so they line up on the
    // chart.
    const chart::WallMs when = now();
    for (int i = 0; i < variables_.size(); ++i) {
        // Index i must mean the same variable in the session's loop as in variables_.
        const chart::Freshness status = freshnessOf(session.loop().freshness(i).status);
        std::vector<double> values = numbersOf(session.loop(), variables_.at(i), options_.wordOrder);
        // The chart's rows are kept only for a page; the trend column's always.
        if (page_) {
            chart::Trend& trend = chart_.trends[static_cast<std::size_t>(i)];
            trend.add(when, status, values);
            chart::boundTrend(trend, kTrendRowLimit);
        }
        // The trend above took the last values together with their status. The recent values carry
        // no status, so anything not fresh is blanked to NaN here, and this has to stay after
        // trend.add.
        if (status != chart::Freshness::Ok)
            values.assign(values.size(), std::nan(""));
        recent_[static_cast<std::size_t>(i)].add(values);
    }
    if (!page_)
        return;
    markWrites(session, when);
    const chart::LivePage::Clock::time_point tick = chart::LivePage::Clock::now();
    // After a failed update the later cycles leave the page alone, though readings and marks still
    // collect in chart_ for finish.
    if (failed_ || !page_->due(tick))
        return;
    header(session);
    std::string why;
    if (!page_->update(chart_, tick, &why)) {
        failed_ = true;
        note_ = QStringLiteral("%1; the run goes on without it").arg(QString::fromStdString(why));
    }
}

// Marks a write when its status changes to something other than Waiting or Sent, so a job that
// keeps its final status is marked once. New jobs enter writeSeen_ as Waiting, which means one
// that was queued and ended between two cycles is still noticed. This relies on index w staying
// with the same job from cycle to cycle.
void ChartFeed::markWrites(const Session& session, chart::WallMs when)
{
    writeSeen_.resize(static_cast<std::size_t>(session.writes().size()), JobStatus::Waiting);
    for (int w = 0; w < session.writes().size(); ++w) {
        const Job& job = session.writes().at(w);
        JobStatus& seen = writeSeen_[static_cast<std::size_t>(w)];
        if (job.status == seen || job.status == JobStatus::Waiting || job.status == JobStatus::Sent) {
            seen = job.status;
            continue;
        }
        seen = job.status;
        std::string text = job.target.name().toStdString() + " = "
                           + joinedValues(shownWords(job.target, job.values, options_.wordOrder)) + " "
                           + statusName(job.status);
        // A write is marked on each polled variable it touches; one that touches none leaves no
        // mark.
        for (int i = 0; i < variables_.size(); ++i)
            if (overlaps(job.target, variables_.at(i)))
                chart_.trends[static_cast<std::size_t>(i)].addWrite(when, text);
    }
}

void ChartFeed::header(const Session& session)
{
    chart_.header.end = now();
    // Emptied first, or each update would append the status lines to those of the one before.
    chart_.header.figures.clear();
    const QStringList lines = statusLines(session);
    // The status lines of the table, each saying what it is.
    for (const QString& line : lines)
        chart_.header.figures.emplace_back(chart_.header.figures.empty() ? "link" : "", line.toStdString());
}

// Asks neither due nor failed_, so the last readings are written whatever the update interval, and
// a page that failed during the run gets one more try.
bool ChartFeed::finish(const Session& session, QString* error)
{
    if (!page_)
        return true;
    header(session);
    std::string why;
    if (page_->finish(chart_, &why))
        return true;
    *error = QString::fromStdString(why);
    return false;
}

QString ChartFeed::trend(int variable, int element) const
{
    // A negative element is refused here because the cast below would turn it into a huge index;
    // one that is too large is passed on to recent.of.
    if (variable < 0 || static_cast<std::size_t>(variable) >= recent_.size() || element < 0)
        return QString();
    const chart::RecentValues& recent = recent_[static_cast<std::size_t>(variable)];
    return QString::fromUtf8(
        chart::sparkline(recent.of(static_cast<std::size_t>(element)), glyphs_, recent.capacity()).c_str());
}

chart::WallMs ChartFeed::now() const
{
    return localNow().in(zone_);
}

// Clears the note as it hands it out, so a caller that asks repeatedly gets the message once and
// an empty string after that.
QString ChartFeed::takeNote()
{
    QString note = note_;
    note_.clear();
    return note;
}

// Works without a session: reads the log, checks that it holds usable rows, renders the page and
// replaces the chart file. Each failure prints one line to stderr and returns kExitUsage before
// the summary is printed. A log with neither rows nor left-out lines passes the row check and
// still gives a page.
int chartFromLog(const Options& options, const QList<Variable>& variables)
{
    std::vector<chart::TrendKey> hints;
    // Only variables from a file serve as hints; without one, readLog gets an empty list even if
    // variables has entries.
    if (!options.varsPath.isEmpty())
        for (const Variable& variable : variables)
            hints.push_back(keyOf(variable));
    chart::Chart chart;
    std::string error;
    chart::LogCounts counts;
    const std::string log = options.fromLogPath.toStdString();
    if (!chart::readLog(log, hints, &chart, &error, &counts)) {
        std::fprintf(stderr, "qx-host: %s\n", error.c_str());
        return kExitUsage;
    }
    // A log with rows, none of which parses, is no log of the console's.
    if (counts.rows == 0 && counts.leftOut > 0) {
        std::fprintf(stderr, "qx-host: --from-log %s: no row is one that --log writes (%s): give a file that qx-host "
                             "--log wrote\n", log.c_str(), counts.firstLeftOut.c_str());
        return kExitUsage;
    }
    if (!chart::chartLibraryBuiltIn()) {
        std::fprintf(stderr, "qx-host: --chart: this qx-host was built without dygraphs: install libjs-dygraphs and "
                             "build it again\n");
        return kExitUsage;
    }
    if (!chart::replaceFile(options.chartPath.toStdString(), chart::renderPage(chart, chart::PageOptions()), &error)) {
        std::fprintf(stderr, "qx-host: %s\n", error.c_str());
        return kExitUsage;
    }
    // Stays empty when every row was used; with 3 left out the summary gains ", 3 left out, the
    // first at" and the place.
    const std::string leftOut = counts.leftOut == 0 ? std::string()
                                : ", " + std::to_string(counts.leftOut) + " left out, the first at " + counts.firstLeftOut;
    // The counts are turned into strings so that %s fits whatever integer type they have.
    std::printf("chart of %s variables from %s rows of %s%s written to %s\n",
                std::to_string(chart.trends.size()).c_str(), std::to_string(counts.rows).c_str(), log.c_str(),
                leftOut.c_str(), options.chartPath.toLocal8Bit().constData());
    return 0;
}

} // namespace qx::host
