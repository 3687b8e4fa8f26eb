/*
 * Turns poll results into a chart page and into the short trend texts of the live table, and
 * builds the same kind of page from a log. For a live run, start() writes the page before there
 * are rows, cycleEnded() adds each cycle's values and rewrites the page when it is due, and
 * finish() writes it a last time. The variable's index ties together variables_, the chart's
 * trends, the recent values and the session's ledger, so their order must stay the same. Without a
 * page path only the recent values are kept.
 */
#include "report/ChartFeed.h"

#include "exchange/Utf8.h"
#include "report/Screen.h"
#include "report/TimeText.h"
#include "report/VariableView.h"
#include "tools/chart/LogReader.h"
#include "tools/chart/Thinning.h"
#include "tools/chart/WallTime.h"

#include <QTextCodec>

#include <cmath>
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
constexpr const char* kNoChartLibrary =
    "--chart: this qx-host was built without dygraphs: install libjs-dygraphs, then build qx-host again";

// The local time now, as the log writes it.
chart::LogTime localNow()
{
    // The time goes through its text form and back, which also yields the offset from UTC that the
    // constructor takes as the chart's zone.
    const std::string text = isoLocalTime(std::chrono::system_clock::now());
    chart::LogTime time;
    chart::parseLogTime(text.data(), text.size(), &time);
    return time;
}

// Describes a variable to the chart code, for live trends and for log hints alike. Each element is
// named after the address of its first word: four words at address 100 in a two-word format give
// two elements, at 100 and 102.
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

// A status other than Ok or Stale becomes NeverRead.
chart::Freshness freshnessOf(Freshness status)
{
    return status == Freshness::Ok ? chart::Freshness::Ok
         : status == Freshness::Stale ? chart::Freshness::Stale : chart::Freshness::NeverRead;
}

// The values as numbers: hex and bin as their words, a float that is no number as none.
std::vector<double> numbersOf(const HostLoop& loop, const Variable& variable, ByteOrder order)
{
    const std::vector<ShownValue> shown = shownValues(loop, variable, order);
    const std::vector<std::uint16_t> raw = rawValues(loop, variable);
    const bool oneWord = variable.area->isBit() || wordsPerValue(variable.format) == 1;
    std::vector<double> out;
    // Index i finds the right raw word only when each value takes one word, hence the oneWord
    // test; a two-word value that is no number becomes NaN. A word 0x00FF shown in hex is charted
    // as 255.
    for (std::size_t i = 0; i < shown.size(); ++i)
        out.push_back(shown[i].isNumber ? shown[i].number : oneWord && i < raw.size() ? raw[i] : std::nan(""));
    return out;
}

// Tests half-open address ranges: address 10 with count 4 covers 10 to 13, so it overlaps a
// variable at 13 but not one at 14. Variables of different stations or areas do not overlap, even
// at equal addresses.
bool overlaps(const Variable& a, const Variable& b)
{
    return a.area == b.area && a.station == b.station && a.address < b.address + b.count
        && b.address < a.address + a.count;
}

// Blocks where the terminal takes UTF-8: the table is printed in Qt's local
// encoding, which must be UTF-8 (not so on Windows' ANSI code pages), and
// on POSIX the locale's own character set too, as Qt 5 takes UTF-8 for the
// C locale's ASCII.
chart::Glyphs glyphsFor(bool ascii)
{
    const QTextCodec* codec = QTextCodec::codecForLocale();
    // 106 is the IANA MIB number of UTF-8. With no codec the result is plain ASCII glyphs.
    bool utf8 = codec && codec->mibEnum() == 106;
#ifndef _WIN32
    utf8 = utf8 && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
#endif
    return ascii || !utf8 ? chart::Glyphs::Ascii : chart::Glyphs::Blocks;
}

std::string stationsOf(const QList<Variable>& variables)
{
    // The set sorts the stations and drops repeats, so 3, 1, 3 is written as "1, 3".
    std::set<int> stations;
    for (const Variable& variable : variables)
        stations.insert(variable.station);
    std::string out;
    for (int station : stations)
        out += (out.empty() ? "" : ", ") + std::to_string(station);
    return out;
}

} // namespace

// Adds one trend and one recent-values buffer per variable, in list order, which the index lookups
// in the other methods rely on.
ChartFeed::ChartFeed(const ChartSettings& settings, const QList<Variable>& variables)
    : settings_(settings), variables_(variables), glyphs_(glyphsFor(settings.ascii))
{
    for (const Variable& variable : variables_) {
        chart_.trends.emplace_back(keyOf(variable));
        recent_.emplace_back(kRecentReadings);
    }
    chart_.header.title = settings.device.isEmpty() ? std::string("qx-host on the simulated PLC")
                                                    : "qx-host on " + utf8(settings.device);
    chart_.header.line = utf8(settings.line);
    chart_.header.stations = stationsOf(variables_);
    // The zone must be set before the first now(), which converts to it. It then stays fixed, so a
    // change to or from summer time during a run does not make the chart's times jump.
    zone_ = localNow().offsetMinutes;
    chart_.header.start = chart_.header.end = now();
    if (!settings.pagePath.isEmpty())
        page_ = std::make_unique<chart::LivePage>(utf8(settings.pagePath));
}

qx::tools::Status ChartFeed::start()
{
    if (!page_)
        return {};
    if (!chart::chartLibraryBuiltIn())
        return qx::tools::failure(kNoChartLibrary);
    std::string why;
    // This early write reports a page that cannot be written before the polling starts, not hours
    // into it.
    if (!page_->update(chart_, chart::LivePage::Clock::now(), &why))
        return qx::tools::failure(why);
    return {};
}

// Takes in one finished cycle. A page that cannot be written does not fail the run: it is reported
// through onNote, and the returned status stays a success.
qx::tools::Status ChartFeed::cycleEnded(const Session& session)
{
    const chart::WallMs when = now();
    for (int i = 0; i < variables_.size(); ++i) {
        const chart::Freshness status = freshnessOf(session.ledger().freshness(i).status);
        std::vector<double> values = numbersOf(session.loop(), variables_.at(i), settings_.byteOrder);
        // The chart's rows are kept only for a page; the trend column's always.
        if (page_) {
            chart::Trend& trend = chart_.trends[static_cast<std::size_t>(i)];
            // The page's trend gets the values together with their status, so this must come
            // before stale ones are blanked below.
            trend.add(when, status, values);
            chart::boundTrend(trend, kTrendRowLimit);
        }
        // The trend column has no status of its own, so a reading that is not fresh goes in as NaN
        // and not as a repeat of the old value.
        if (status != chart::Freshness::Ok)
            values.assign(values.size(), std::nan(""));
        recent_[static_cast<std::size_t>(i)].add(values);
    }
    if (!page_)
        return {};
    // Writes are marked before the due test, so each gets the time of the cycle that saw it end,
    // even when the page is not rewritten in that cycle.
    markWrites(session, when);
    const chart::LivePage::Clock::time_point tick = chart::LivePage::Clock::now();
    // After one failed update the page is left alone until finish(), though rows are still
    // collected for it.
    if (failed_ || !page_->due(tick))
        return {};
    header(session);
    std::string why;
    if (!page_->update(chart_, tick, &why)) {
        failed_ = true;
        if (onNote)
            onNote(fromUtf8(why + "; the run goes on without it"));
    }
    return {};
}

void ChartFeed::markWrites(const Session& session, chart::WallMs when)
{
    // New entries start as Waiting, and the statuses already seen are kept.
    writeSeen_.resize(static_cast<std::size_t>(session.writes().size()), JobStatus::Waiting);
    for (int w = 0; w < session.writes().size(); ++w) {
        const Job& job = session.writes().at(w);
        JobStatus& seen = writeSeen_[static_cast<std::size_t>(w)];
        // Only a change to a status other than Waiting or Sent goes on to be marked. A write that
        // goes from Waiting through Sent to its end gets one marker, and later cycles find the
        // status unchanged.
        if (job.status == seen || job.status == JobStatus::Waiting || job.status == JobStatus::Sent) {
            seen = job.status;
            continue;
        }
        seen = job.status;
        std::string text = utf8(job.target.name()) + " = "
                           + joinedValues(shownWords(job.target, job.values, settings_.byteOrder)) + " "
                           + statusName(job.status);
        // The marker goes on each charted variable that shares an address with the write; a write
        // that touches none of them leaves no mark.
        for (int i = 0; i < variables_.size(); ++i)
            if (overlaps(job.target, variables_.at(i)))
                chart_.trends[static_cast<std::size_t>(i)].addWrite(when, text);
    }
}

void ChartFeed::header(const Session& session)
{
    chart_.header.end = now();
    chart_.header.figures.clear();
    const QStringList lines = statusLines(session);
    // The status lines of the table, each saying what it is.
    for (const QString& line : lines)
        chart_.header.figures.emplace_back(chart_.header.figures.empty() ? "link" : "", utf8(line));
}

// Writes the page whether or not it is due, and tries again even after a failed update, so the
// rows since the last rewrite get in.
qx::tools::Status ChartFeed::finish(const Session& session)
{
    if (!page_)
        return {};
    header(session);
    std::string why;
    if (!page_->finish(chart_, &why))
        return qx::tools::failure(why);
    return {};
}

QString ChartFeed::trend(int variable, int element) const
{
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

qx::tools::Result<std::string> chartFromLog(const QString& pagePath, const QString& logPath,
                                            const QList<Variable>& variables)
{
    std::vector<chart::TrendKey> hints;
    for (const Variable& variable : variables)
        hints.push_back(keyOf(variable));
    chart::Chart chart;
    std::string error;
    // The counts tell an unusable log from an empty one: no rows read but some left out is refused
    // below, while no rows and none left out still gives a page.
    chart::LogCounts counts;
    const std::string log = utf8(logPath);
    if (!chart::readLog(log, hints, &chart, &error, &counts))
        return qx::tools::failure(error);
    // A log with rows, none of which parses, is no log of the console's.
    if (counts.rows == 0 && counts.leftOut > 0)
        return qx::tools::failure("--from-log " + log + ": no row is one that --log writes (" + counts.firstLeftOut
                                  + "): give a file that qx-host --log wrote");
    if (!chart::chartLibraryBuiltIn())
        return qx::tools::failure(kNoChartLibrary);
    // The page is replaced only after the log has been read and the library found, so an earlier
    // failure leaves an existing page as it was.
    if (!chart::replaceFile(utf8(pagePath), chart::renderPage(chart, chart::PageOptions()), &error))
        return qx::tools::failure(error);
    const std::string leftOut = counts.leftOut == 0 ? std::string()
                                : ", " + std::to_string(counts.leftOut) + " left out, the first at " + counts.firstLeftOut;
    return "chart of " + std::to_string(chart.trends.size()) + " variables from " + std::to_string(counts.rows)
           + " rows of " + log + leftOut + " written to " + utf8(pagePath);
}

} // namespace qx::host
