/*
 * Reads a log in one pass and builds the chart's trends on the way. readLog cuts blocks of the
 * file into lines, demands the header on the first, and hands each line to a Reader, which splits
 * it, checks its fields and adds the reading to its trend. Meanwhile a Seen for each trend notes
 * what the values' text looks like. Reader::finish must come after the last line: only then can
 * those notes settle the formats of trends without a hint, and the header's figures be complete.
 */
#include "tools/chart/LogReader.h"

#include "tools/chart/WallTime.h"
#include "tools/common/Utf8File.h"
#include "registers/RegisterArea.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

namespace qx::chart {

namespace {

// An array and not a pointer, so that sizeof kHeader - 1 is the text's length; the comparisons
// below depend on that.
constexpr char kHeader[] = "time,station,area,address,value,status";

using Key = std::tuple<int, std::string, int>; // station, area, address

// The CSV fields of one line, unquoted as the log writes them (a field
// with a comma, a quote or a line break is quoted, quotes doubled). Split
// by hand: the layout is the console's own, and a log holds millions of rows.
bool splitFields(const char* line, std::size_t length, std::vector<std::string>* fields)
{
    // A quote left open, or text between a closing quote and the comma, gives false. The line a,"b
    // ""c""", gives three fields: a, then b "c", then an empty one, as a comma at the end still
    // starts a field.
    fields->clear();
    std::string field;
    std::size_t i = 0;
    for (;;) {
        field.clear();
        if (i < length && line[i] == '"') {
            for (++i;; ++i) {
                if (i >= length)
                    return false;
                if (line[i] == '"') {
                    if (i + 1 < length && line[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i];
            }
        } else {
            while (i < length && line[i] != ',')
                field += line[i++];
        }
        fields->push_back(field);
        if (i >= length)
            return true;
        if (line[i] != ',')
            return false;
        ++i;
    }
}

// Nine characters at most keep the value within a 32-bit long, so strtol can't overflow. Both
// bounds are included, text after the digits is refused, and *out is set only on success.
bool wholeNumber(const std::string& text, int low, int high, int* out)
{
    if (text.empty() || text.size() > 9)
        return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < low || value > high)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// What the values' text has shown of a variable's format so far.
struct Seen {
    // Flags are set and never cleared, so a single value with a fraction decides for its whole
    // trend. With `hinted` set the format came from a hint and finish() ignores the others.
    bool hex = false, bin = false, fraction = false, negative = false, wide = false;
    bool hinted = false;
};

// One value in any of the formats; NaN for "nan" and text that is no number.
double valueOf(const std::string& text, Seen* seen)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Returns before the range tests, so a hex value sets neither `wide` nor `negative`.
        seen->hex = true;
        return static_cast<double>(std::strtoul(text.c_str() + 2, nullptr, 16));
    }
    // bin: high byte and low byte, "10000000_00000001".
    if (text.size() == 17 && text[8] == '_' && text.find_first_not_of("01_") == std::string::npos
        && text.find('_', 9) == std::string::npos) {
        seen->bin = true;
        // The high byte moves up by eight bits: 10000000_00000001 gives 128 * 256 + 1 = 32769.
        return static_cast<double>(std::strtoul(text.substr(0, 8).c_str(), nullptr, 2) << 8
                                   | std::strtoul(text.substr(9).c_str(), nullptr, 2));
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Text with no number, or with something after it such as 12abc, is NaN and leaves the notes
    // on the format untouched.
    if (end == text.c_str() || *end != '\0')
        return std::nan("");
    // Judged by the text and not the value: 1.0 and 1e3 are whole but still mark a float, as do
    // nan and inf, which strtod accepts.
    if (text.find_first_of(".eEnNiI") != std::string::npos)
        seen->fraction = true;
    seen->negative = seen->negative || value < 0;
    // The range spans signed and unsigned 16-bit numbers: 40000 and -5 stay inside, 70000 and
    // -40000 do not.
    seen->wide = seen->wide || value > 65535 || value < -32768;
    return value;
}

// The order of the tests is their priority. Values 5 and 70000 give u32, a further -1 makes that
// s32, and a further 0.5 makes it f32. A trend with nothing noted, such as one never read, gives
// u16.
std::string formatSeen(const Seen& seen)
{
    if (seen.fraction)
        return "f32";
    if (seen.wide)
        return seen.negative ? "s32" : "u32";
    if (seen.hex)
        return "hex";
    if (seen.bin)
        return "bin";
    return seen.negative ? "s16" : "u16";
}

int wordsOf(const std::string& format)
{
    return format == "u32" || format == "s32" || format == "f32" ? 2 : 1;
}

// Addresses step by wordsPerValue: area D, address 100, two words and a count of 3 give D100, D102
// and D104. The names must be made again whenever wordsPerValue changes.
void nameElements(TrendKey* key, std::size_t count)
{
    key->elements.clear();
    for (std::size_t i = 0; i < count; ++i)
        key->elements.push_back(key->area + std::to_string(key->address + static_cast<int>(i) * key->wordsPerValue));
}

// The result counts only when *known is true, as an unknown status returns NeverRead too.
Freshness freshnessOf(const std::string& status, bool* known)
{
    *known = true;
    if (status == "ok")
        return Freshness::Ok;
    if (status == "stale")
        return Freshness::Stale;
    if (status == "never read")
        return Freshness::NeverRead;
    *known = false;
    return Freshness::NeverRead;
}

// Fills a chart it does not own, which must outlive it. Call line() for each line in the file's
// order, then finish() once.
class Reader {
public:
    Reader(const std::vector<TrendKey>& hints, Chart* chart) : chart_(chart)
    {
        // Of two hints for the same station, area and address the later one wins.
        for (const TrendKey& hint : hints)
            hints_[Key{hint.station, hint.area, hint.address}] = hint;
    }

    void line(const char* text, std::size_t length, std::size_t number);
    void finish(const std::string& path);
    LogCounts counts() const { return LogCounts{rows_, skipped_, firstSkip_}; }

private:
    bool row(std::size_t number);
    std::size_t trendOf(int station, const std::string& area, int address, std::size_t values);
    void skip(std::size_t number, const char* why)
    {
        // Each skipped line is counted, but only the first one's reason is kept.
        if (skipped_++ == 0)
            firstSkip_ = "line " + std::to_string(number) + ": " + why;
    }

    Chart* chart_;
    std::map<Key, TrendKey> hints_;
    // Positions in chart_->trends and not pointers, as the vector may move its trends when it
    // grows.
    std::map<Key, std::size_t> index_;
    // One for each trend, at the trend's own position in chart_->trends.
    std::vector<Seen> seen_;
    // fields_ and values_ are refilled for each row; as members they keep their storage from row
    // to row.
    std::vector<std::string> fields_;
    std::vector<double> values_;
    // The rows of one cycle repeat the same time, so its text is kept with the result and parsed
    // once for them all.
    std::string lastTimeText_;
    WallMs lastTime_ = 0;
    int zone_ = 0; // the first row's offset, that of every time shown
    bool haveZone_ = false;
    // Distinct times in ascending order: their number is the count of cycles, and the first and
    // last are the header's range.
    std::set<WallMs> cycles_;
    std::set<int> stations_;
    std::size_t rows_ = 0, skipped_ = 0, notFresh_ = 0;
    std::string firstSkip_;
};

// Empty lines, headers and write rows count neither as read nor as left out, so the two counts
// need not add up to the file's lines.
void Reader::line(const char* text, std::size_t length, std::size_t number)
{
    // The file is opened in binary mode, so a Windows line end still has its carriage return here.
    if (length > 0 && text[length - 1] == '\r')
        --length;
    if (length == 0)
        return;
    // A run restarted on the same log appends; only a new file starts with
    // the header, which a later console extends by age_ms,cause,source.
    if (length >= sizeof kHeader - 1 && std::memcmp(text, kHeader, sizeof kHeader - 1) == 0)
        return;
    if (!splitFields(text, length, &fields_) || (fields_.size() != 6 && fields_.size() != 9)) {
        skip(number, "not six fields");
        return;
    }
    // A write's own row ("write done", ...) carries the written values, not a reading.
    if (fields_[5].rfind("write ", 0) == 0)
        return;
    if (!row(number))
        return;
    ++rows_;
}

// Works on fields_ as line() has split them, and returns false after skip() has noted why. The
// checks come before trendOf(), so a row that fails them adds no trend.
bool Reader::row(std::size_t number)
{
    if (fields_[0] != lastTimeText_) {
        LogTime time;
        if (!parseLogTime(fields_[0].data(), fields_[0].size(), &time)) {
            skip(number, "the time is not the log's");
            return false;
        }
        if (!haveZone_)
            zone_ = time.offsetMinutes;
        haveZone_ = true;
        // Stored only once the time has parsed; otherwise the next row with the same bad text
        // would pass with the previous time.
        lastTimeText_ = fields_[0];
        lastTime_ = time.in(zone_);
        cycles_.insert(lastTime_);
    }
    int station = 0, address = 0;
    bool known = false;
    const Freshness status = freshnessOf(fields_[5], &known);
    const RegisterArea* area = nullptr;
    for (const RegisterArea& candidate : kRegisterAreas)
        if (fields_[2] == candidate.name)
            area = &candidate;
    // The order matters: `area` must be known to be set before its lastAddress is read.
    if (!wholeNumber(fields_[1], 0, 255, &station) || !area || !wholeNumber(fields_[3], 0, area->lastAddress, &address)
        || !known) {
        skip(number, "no station, area, address and status the console logs");
        return false;
    }
    values_.clear();
    // The values are counted before they are parsed, as trendOf() needs the count to name a new
    // trend's elements, and valueOf() needs the Seen that trendOf() provides.
    std::size_t count = 0;
    const std::string& text = fields_[4];
    for (std::size_t at = 0; at < text.size();) {
        // With no space left, find gives npos, which is cut to the text's end, and the step past
        // it ends the loop. Two spaces in a row make an empty piece that is not counted.
        const std::size_t space = std::min(text.find(' ', at), text.size());
        if (space > at)
            ++count;
        at = space + 1;
    }
    const std::size_t index = trendOf(station, area->name, address, count);
    // Taken after trendOf(), which may grow seen_ and so invalidate an earlier reference.
    Seen& seen = seen_[index];
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = std::min(text.find(' ', at), text.size());
        if (space > at)
            values_.push_back(valueOf(text.substr(at, space - at), &seen));
        at = space + 1;
    }
    Trend& trend = chart_->trends[index];
    // A variable first logged never read had no values to count.
    if (values_.size() > trend.elements() && !seen.hinted) {
        TrendKey key = trend.key();
        nameElements(&key, values_.size());
        trend.widen(key);
    }
    trend.add(lastTime_, status, values_);
    stations_.insert(station);
    notFresh_ += status == Freshness::Ok ? 0 : 1;
    return true;
}

// Finds the trend's position, or makes the trend on its first row. `values` matters only for a new
// trend; row() widens an existing one.
std::size_t Reader::trendOf(int station, const std::string& area, int address, std::size_t values)
{
    const Key key{station, area, address};
    const auto found = index_.find(key);
    if (found != index_.end())
        return found->second;
    TrendKey trendKey;
    Seen seen;
    const auto hint = hints_.find(key);
    if (hint != hints_.end()) {
        trendKey = hint->second;
        seen.hinted = true;
    } else {
        trendKey.area = area;
        trendKey.address = address;
        trendKey.station = station;
        const RegisterArea* row = nullptr;
        for (const RegisterArea& candidate : kRegisterAreas)
            if (area == candidate.name)
                row = &candidate;
        // The u16 only holds the place until finish() puts in the format the values have shown;
        // "bit" is final, as finish() passes over it.
        trendKey.format = row && row->isBit() ? "bit" : "u16";
    }
    // A never-read first row has no values: its count comes from the hint, or later rows.
    nameElements(&trendKey, std::max<std::size_t>(values, trendKey.elements.size()));
    chart_->trends.emplace_back(trendKey);
    // Added together with the trend, so that one position serves both vectors.
    seen_.push_back(seen);
    index_[key] = chart_->trends.size() - 1;
    return chart_->trends.size() - 1;
}

void Reader::finish(const std::string& path)
{
    for (std::size_t i = 0; i < chart_->trends.size(); ++i) {
        Trend& trend = chart_->trends[i];
        if (seen_[i].hinted || trend.key().format == "bit")
            continue;
        TrendKey key = trend.key();
        key.format = formatSeen(seen_[i]);
        key.wordsPerValue = wordsOf(key.format);
        // The names depend on wordsPerValue, which is known only now: two f32 values from D100 on
        // are D100 and D102.
        nameElements(&key, key.elements.size());
        trend.setKey(key);
    }
    ChartHeader& header = chart_->header;
    const std::size_t slash = path.find_last_of("/\\");
    header.title = "qx-host log " + (slash == std::string::npos ? path : path.substr(slash + 1));
    std::string stations;
    for (int station : stations_)
        stations += (stations.empty() ? "" : ", ") + std::to_string(station);
    header.stations = stations;
    // The set is sorted, so these are the earliest and latest times even where the log's go back.
    // Without a row the header's times stay as they were.
    if (!cycles_.empty()) {
        header.start = *cycles_.begin();
        header.end = *cycles_.rbegin();
    }
    header.figures = {{"rows", std::to_string(rows_)},
                      {"cycles", std::to_string(cycles_.size())},
                      {"rows not fresh", std::to_string(notFresh_)},
                      {"time zone", offsetText(zone_)}};
    if (skipped_ > 0)
        header.figures.emplace_back("rows left out", std::to_string(skipped_) + " (first at " + firstSkip_ + ")");
}

} // namespace

// If the file can't be opened, *out is untouched; a later failure leaves it empty or partly
// filled, so use it only after true. `counts` may be null and is set only on success.
bool readLog(const std::string& path, const std::vector<TrendKey>& hints, Chart* out, std::string* error,
             LogCounts* counts)
{
    const qx::tools::File file = qx::tools::openFile(path, "rb");
    if (!file) {
        *error = "--from-log " + path + ": cannot read the log: " + std::strerror(errno);
        return false;
    }
    *out = Chart();
    Reader reader(hints, out);
    std::size_t number = 0;
    // The first line must be the header: anything else is not a log.
    const auto take = [&](const char* text, std::size_t length) {
        // The count must come first, as it has to grow for each line. The length is tested before
        // memcmp so that a short line is not read past its end.
        if (++number == 1 && (length < sizeof kHeader - 1 || std::memcmp(text, kHeader, sizeof kHeader - 1) != 0)) {
            *error = "--from-log " + path + ": line 1 is not the log's header '" + kHeader
                     + "': give a file that qx-host --log wrote";
            return false;
        }
        reader.line(text, length, number);
        return true;
    };
    std::vector<char> buffer(1 << 20);
    std::string carry; // a line cut by the end of the buffer
    // A block that is not full means the end of the file or an error, which ferror tells apart
    // below. A file that just fills the buffer takes one more read, of 0 bytes.
    for (std::size_t got = buffer.size(); got == buffer.size();) {
        got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        for (std::size_t at = 0;;) {
            const void* newline = got > at ? std::memchr(buffer.data() + at, '\n', got - at) : nullptr;
            if (!newline) {
                // A line longer than a block gathers here over several reads.
                carry.append(buffer.data() + at, got - at);
                break;
            }
            const auto end = static_cast<std::size_t>(static_cast<const char*>(newline) - buffer.data());
            bool taken = false;
            if (carry.empty()) {
                taken = take(buffer.data() + at, end - at);
            } else {
                carry.append(buffer.data() + at, end - at);
                taken = take(carry.data(), carry.size());
                carry.clear();
            }
            if (!taken)
                return false;
            at = end + 1;
        }
    }
    // Checked before the last line is taken, so that a line cut off by a read error does not pass
    // for a whole one.
    if (std::ferror(file.get())) {
        *error = "--from-log " + path + ": reading the log failed";
        return false;
    }
    // A last line without a newline is still waiting in `carry`.
    if (!carry.empty() && !take(carry.data(), carry.size()))
        return false;
    if (number == 0) {
        *error = "--from-log " + path + ": the file is empty: give a file that qx-host --log wrote";
        return false;
    }
    reader.finish(path);
    if (counts)
        *counts = reader.counts();
    return true;
}

} // namespace qx::chart
