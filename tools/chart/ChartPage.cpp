/*
 * Builds the whole page by appending to one string, from the head to the closing tag. renderPage
 * puts the styles and the library in the head, then calls headerHtml for the facts, areaOrder and
 * figuresHtml for the empty figures, and trendJson for each trend's data, and ends with the page's
 * script. Figures come sorted by area while the data keeps the chart's order, so a figure's id
 * carries its trend's index in the data array. Text from the chart is escaped on the way, by
 * html() in markup and by jsonString() in the data.
 */
#include "tools/chart/ChartPage.h"

#include "tools/chart/EmbeddedText.h"
#include "tools/chart/Thinning.h"
#include "tools/chart/WallTime.h"
#include "registers/RegisterArea.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace qx::chart {

namespace {

// Text for HTML, in element content and quoted attributes alike.
std::string html(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The single quote passes unchanged, so an attribute that takes this text must be in
        // double quotes, as those below are.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A JSON string that can stand inside a <script> element: '<' is escaped,
// so no "</script>" closes it early.
void jsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
        // for control characters; as unsigned they are 128 or more and go out unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
            // An escape is a backslash, u and four digits, so '<' ends in u003c: six characters
            // and the end 0 fit in eight.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Whole numbers as such, others with the nine digits that tell floats
// apart; no reading is null. Written by hand, as a JSON library would build
// a tree of every row only to print it.
void jsonNumber(std::string& out, double value)
{
    // Below 1e15 a whole double fits a long long and is printed in full: 3.0 gives 3, 0.1 gives
    // 0.1, and 1e15 itself falls to the last branch and gives 1e+15.
    char text[40];
    if (std::isnan(value) || std::isinf(value))
        out += "null";
    else if (value == std::floor(value) && std::fabs(value) < 1e15)
        out.append(text, static_cast<std::size_t>(std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value))));
    else
        out.append(text, static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.9g", value)));
}

void jsonInteger(std::string& out, long long value)
{
    out += std::to_string(value);
}

// Each status other than NeverRead gives "stale", Ok included, so this suits only the marks of
// readings that were not fresh.
const char* markName(Freshness status)
{
    return status == Freshness::NeverRead ? "never read" : "stale";
}

// Tenths show only below a minute: 5250 ms is tested as 5 s and printed from the milliseconds,
// 61500 gives "1 min 01 s" and 3725000 gives "1 h 02 min 05 s".
std::string duration(WallMs ms)
{
    const long long seconds = ms / 1000;
    char text[48];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else if (seconds >= 60)
        std::snprintf(text, sizeof text, "%lld min %02lld s", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

// The trends in the area table's order (areas it does not know last), each
// area's in the order given.
std::vector<std::size_t> areaOrder(const Chart& chart)
{
    const auto rank = [](const std::string& area) {
        for (const RegisterArea& row : kRegisterAreas)
            if (area == row.name)
                return areaIndex(row);
        return kAreaCount;
    };
    std::vector<std::size_t> order(chart.trends.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Only indices are sorted, so the chart's trends stay where they are. The sort must be stable:
    // trends of one area have equal rank and keep their order only by that.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return rank(chart.trends[a].key().area) < rank(chart.trends[b].key().area);
    });
    return order;
}

void headerHtml(std::string& out, const Chart& chart, const PageOptions& options)
{
    const ChartHeader& h = chart.header;
    out += "<header><h1>" + html(h.title) + "</h1>\n<p class=\"state\">";
    out += options.live ? "live: the run goes on, this page reloads every " + std::to_string(options.reloadSeconds) + " s"
                        : std::string("final: the run has ended");
    out += "</p>\n<table class=\"facts\">\n";
    // The facts are gathered as plain text and escaped together in the loop below, so nothing put
    // in this list may be escaped already.
    std::vector<std::pair<std::string, std::string>> facts;
    if (!h.port.empty())
        facts.emplace_back("port", h.port);
    if (!h.line.empty())
        facts.emplace_back("line", h.line);
    facts.emplace_back("stations", h.stations.empty() ? "-" : h.stations);
    facts.emplace_back("from", wallText(h.start));
    facts.emplace_back("to", wallText(h.end));
    facts.emplace_back("run time", duration(h.end - h.start));
    facts.insert(facts.end(), h.figures.begin(), h.figures.end());
    for (const auto& fact : facts)
        out += "<tr><th>" + html(fact.first) + "</th><td>" + html(fact.second) + "</td></tr>\n";
    out += "</table>\n<p class=\"legend\"><span class=\"key stale\"></span>stale <span class=\"key never\"></span>"
           "never read <span class=\"key write\"></span>write</p></header>\n";
}

// Relies on `order` having the trends of one area next to each other: a section opens at each
// change of area, after the previous one is closed. The last is closed after the loop, and an
// empty order writes nothing.
void figuresHtml(std::string& out, const Chart& chart, const std::vector<std::size_t>& order)
{
    std::string area;
    for (std::size_t index : order) {
        const TrendKey& key = chart.trends[index].key();
        // The first index is tested by itself because `area` starts empty and could equal the
        // first key's area, which would leave the section unopened.
        if (index == order.front() || key.area != area) {
            if (index != order.front())
                out += "</section>\n";
            area = key.area;
            out += "<section class=\"area\" data-area=\"" + html(area) + "\"><h2>" + html(area) + "</h2>\n";
        }
        // The index is the trend's place in the chart, not in `order`: an order of 2, 0 gives
        // trend-2 and then trend-0.
        const std::string id = std::to_string(index);
        out += "<figure class=\"trend\" id=\"trend-" + id + "\" data-name=\"" + html(key.name()) + "\" data-station=\""
               + std::to_string(key.station) + "\" data-format=\"" + html(key.format) + "\" data-series=\""
               + std::to_string(key.elements.size()) + "\"><figcaption>" + html(key.name());
        if (key.elements.size() > 1)
            out += " x" + std::to_string(key.elements.size());
        out += ", station " + std::to_string(key.station) + ", " + html(key.format)
               + "</figcaption><div class=\"plot\"></div></figure>\n";
    }
    if (!order.empty())
        out += "</section>\n";
}

// A JSON array of `items`, each written by `write`.
template <typename Items, typename Write>
void jsonArray(std::string& out, const Items& items, Write write)
{
    // The comma goes before each item but the first, as JSON allows none after the last; no items
    // give [].
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += ',';
        first = false;
        write(item);
    }
    out += ']';
}

// One object of the data block. Label i names column i of a row, which is why "time" leads the
// labels as the time leads each row: two values 5 and 7 read at 1000 give [1000,5,7].
void trendJson(std::string& out, const Trend& trend, const ChartHeader& header, const PageOptions& options)
{
    const TrendKey& key = trend.key();
    out += "{\"labels\":[\"time\"";
    for (const std::string& element : key.elements) {
        out += ',';
        jsonString(out, element);
    }
    out += "],\"steps\":";
    out += key.steps() ? "true" : "false";
    out += ",\"rows\":";
    // thinnedRows picks row numbers, and the times and values are then read from the trend itself;
    // a NaN value becomes null in jsonNumber.
    jsonArray(out, thinnedRows(trend, header.start, header.end, options.intervals), [&](std::size_t row) {
        out += '[';
        jsonInteger(out, trend.time(row));
        for (std::size_t e = 0; e < trend.elements(); ++e) {
            out += ',';
            jsonNumber(out, trend.value(row, e));
        }
        out += ']';
    });
    // Marks narrower than an interval would not show: they join their neighbours.
    const auto intervals = static_cast<WallMs>(std::max<std::size_t>(1, options.intervals));
    out += ",\"marks\":";
    // The width is one interval but at least 1 ms: 100000 ms over 1000 intervals give 100, and a
    // run of 500 ms gives 0, raised to 1.
    jsonArray(out, joinedMarks(trend.marks(), std::max<WallMs>(1, (header.end - header.start) / intervals)),
              [&](const Mark& mark) {
                  out += '[';
                  jsonInteger(out, mark.start);
                  out += ',';
                  jsonInteger(out, mark.end);
                  out += ',';
                  jsonString(out, markName(mark.status));
                  out += ']';
              });
    out += ",\"writes\":";
    jsonArray(out, trend.writes(), [&](const WriteMark& write) {
        out += '[';
        jsonInteger(out, write.time);
        out += ',';
        jsonString(out, write.text);
        out += ']';
    });
    out += '}';
}

} // namespace

bool chartLibraryBuiltIn()
{
    return kChartLibrarySize > 0;
}

std::string renderPage(const Chart& chart, const PageOptions& options)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
    if (options.live)
        out += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(options.reloadSeconds) + "\">\n";
    out += "<title>" + html(chart.header.title) + "</title>\n<style>\n";
    // The page's own style follows the library's, so that its rules win where both are equally
    // specific.
    out.append(kChartLibraryStyle, kChartLibraryStyleSize);
    out.append(kPageStyle, kPageStyleSize);
    out += "</style>\n<script>\n";
    // The library runs here in the head, before the page's script at the end of the body.
    out.append(kChartLibrary, kChartLibrarySize);
    out += "\n</script>\n</head>\n<body data-state=\"";
    out += options.live ? "live" : "final";
    out += "\">\n";
    headerHtml(out, chart, options);
    const std::vector<std::size_t> order = areaOrder(chart);
    out += "<main>\n";
    figuresHtml(out, chart, order);
    out += "</main>\n<script type=\"application/json\" id=\"qx-chart-data\">{\"from\":";
    jsonInteger(out, chart.header.start);
    out += ",\"to\":";
    jsonInteger(out, chart.header.end);
    out += ",\"trends\":[";
    for (std::size_t i = 0; i < chart.trends.size(); ++i) {
        if (i > 0)
            out += ",\n";
        trendJson(out, chart.trends[i], chart.header, options);
    }
    // The page's script comes after the figures and the data, so both are already in the document
    // when it runs.
    out += "]}</script>\n<script>\n";
    out.append(kPageScript, kPageScriptSize);
    out += "</script>\n</body></html>\n";
    return out;
}

} // namespace qx::chart
