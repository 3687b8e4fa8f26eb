#include "report/Screen.h"

#include "exchange/Utf8.h"
#include "report/TimeText.h"
#include "report/Trace.h"
#include "report/VariableView.h"
#include "tools/common/HexText.h"
#include "tools/common/TextWrap.h"
#include "tools/common/Utf8File.h"

#include <algorithm>
#include <limits>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace qx::host {

namespace {

const char kHome[] = "\x1b[H";
const char kClearScreen[] = "\x1b[2J";
const char kClearLine[] = "\x1b[K";
const char kClearBelow[] = "\x1b[J";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct TerminalSize {
    int rows = 0;
    int columns = 0;
};

// Rows and columns of the terminal on standard output, 0 when they can't be told.
TerminalSize terminalSize()
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return TerminalSize{};
    return TerminalSize{info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
#else
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return TerminalSize{};
    return TerminalSize{size.ws_row, size.ws_col};
#endif
}

// The columns a line may take: one short of the terminal's width, where a
// line that fills it would wrap; 0 when the width can't be told.
int usableColumns(const TerminalSize& size)
{
    return size.columns > 1 ? size.columns - 1 : 0;
}

double milliseconds(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

QString hexWord(std::uint16_t word)
{
    return fromUtf8(qx::tools::hexWord(word));
}

// "station 1 2.1/3.0/9.8 ms": min/avg/max response times of each station.
QString responseLine(const LinkFigures& figures)
{
    QStringList parts;
    for (const auto& entry : figures.responseTimes())
        parts << QStringLiteral("station %1 %2/%3/%4 ms").arg(entry.first)
                     .arg(milliseconds(entry.second.min), 0, 'f', 1).arg(milliseconds(entry.second.average()), 0, 'f', 1)
                     .arg(milliseconds(entry.second.max), 0, 'f', 1);
    return QStringLiteral("response min/avg/max: %1").arg(parts.isEmpty() ? QStringLiteral("none yet")
                                                                          : parts.join(QStringLiteral(", ")));
}

// The last error with its station and age, or "recovered" once a later
// exchange with that station succeeded: an old fault does not read as a
// present one.
QString lastErrorLine(const Statistics& s)
{
    if (s.lastError.empty())
        return QStringLiteral("last error none");
    const QString when = s.lastErrorRecovered
                             ? QStringLiteral("recovered")
                             : QStringLiteral("%1 s ago").arg(seconds(Clock::now() - s.lastErrorAt), 0, 'f', 1);
    return QStringLiteral("last error %1 (station %2, %3)")
        .arg(fromUtf8(s.lastError)).arg(s.lastErrorStation).arg(when);
}

// The stations whose variables are not fresh, in order, with the cause.
QString failingLine(const Session& session)
{
    std::map<int, QString> failing;
    for (int i = 0; i < session.variables().size(); ++i) {
        const VariableFreshness freshness = session.ledger().freshness(i);
        if (freshness.status != Freshness::Ok && failing.count(freshness.failingStation) == 0)
            failing[freshness.failingStation] = freshness.lastError.empty()
                                                    ? QStringLiteral("not read yet")
                                                    : fromUtf8(freshness.lastError);
    }
    QStringList parts;
    for (const auto& entry : failing)
        parts << QStringLiteral("station %1 (%2)").arg(entry.first).arg(entry.second);
    return parts.isEmpty() ? QString() : QStringLiteral("failing: %1").arg(parts.join(QStringLiteral(", ")));
}

// A write or one-shot read, its values in the target's format.
QString jobLine(const char* kind, const Job& job, ByteOrder order)
{
    QStringList values;
    for (const ShownValue& value : shownWords(job.target, job.values, order))
        values << fromUtf8(value.text);
    return QStringLiteral("%1 %2 x%3 station %4: %5 [%6]")
        .arg(QLatin1String(kind), job.target.name()).arg(job.target.count).arg(job.target.station)
        .arg(QLatin1String(statusName(job.status)), values.join(QStringLiteral(" ")));
}

} // namespace

QStringList statusLines(const Session& session)
{
    const Statistics& s = session.ledger().statistics();
    const double total = seconds(session.elapsed());
    const double perSecond = total > 0 ? static_cast<double>(s.exchanges) / total : 0.0;
    const RecentRates recent = session.ledger().figures().recent(Clock::now());
    const double failedShare = recent.exchanges > 0 ? 100.0 * static_cast<double>(recent.failed)
                                                          / static_cast<double>(recent.exchanges) : 0.0;
    QStringList lines{
        QStringLiteral("cycles %1  cycle %2 ms  %3 req/s (last %4 s: %5 req/s, %6 % failed)  good %7  retries %8  "
                       "give-ups %9")
            .arg(s.cycles).arg(seconds(s.lastCycleTime) * 1000.0, 0, 'f', 1).arg(perSecond, 0, 'f', 0)
            .arg(recent.seconds, 0, 'f', recent.seconds < 9.95 ? 1 : 0).arg(recent.perSecond(), 0, 'f', 0)
            .arg(failedShare, 0, 'f', 1)
            .arg(s.goodReplies).arg(s.retries).arg(s.giveUps),
        responseLine(session.ledger().figures()),
        lastErrorLine(s),
    };
    const QString failing = failingLine(session);
    if (!failing.isEmpty())
        lines << failing;
    return lines;
}

QString statusLine(const Session& session)
{
    return statusLines(session).join(QStringLiteral("  "));
}

namespace {

// The Modbus address in decimal, or with base 1 the reference other pollers show.
QString modbusReference(const RegisterArea& area, int address, int addressBase)
{
    const int modbus = area.modbusBase + address;
    if (addressBase == 0)
        return QString::number(modbus);
    // Other pollers number from 1, holding registers as 4xxxx (4xxxxx past 9999).
    const int reference = modbus + 1;
    if (area.readFunction != 3)
        return QString::number(reference);
    return QStringLiteral("4%1").arg(reference, reference > 9999 ? 5 : 4, 10, QLatin1Char('0'));
}

// The columns a row with the trend column needs: 58 before it, 22 of its
// own, and room for a status such as "stale 14 s: bad CRC".
constexpr int kColumnsForTrend = 104;

QString tableHeader(const TableStyle& style)
{
    return QStringLiteral("%1 %2 %3 %4 %5  %6  %7%8").arg(QStringLiteral("variable"), -8)
        .arg(QStringLiteral("st"), 3).arg(QStringLiteral("fn"), 2).arg(QStringLiteral("modbus"), -13)
        .arg(QStringLiteral("value"), 11).arg(QStringLiteral("raw"), -13)
        .arg(style.trend ? QStringLiteral("%1  ").arg(QStringLiteral("trend"), -20) : QString())
        .arg(QStringLiteral("status"));
}

// The raw words of one value, the first two of a longer one with a "+".
QString rawText(const std::vector<std::uint16_t>& raw, std::size_t first, int words, bool read)
{
    QStringList texts;
    for (int w = 0; w < std::min(words, 2); ++w)
        texts << (read ? hexWord(raw[first + static_cast<std::size_t>(w)]) : QStringLiteral("-"));
    return texts.join(QStringLiteral(" ")) + (words > 2 ? QStringLiteral("+") : QString());
}

std::vector<TableRow> variableRows(const Session& session, int index, const TableStyle& style, Clock::time_point now)
{
    const Variable& variable = session.variables().at(index);
    const std::vector<std::uint16_t> raw = rawValues(session.loop(), variable);
    const std::vector<ShownValue> shown = shownValues(session.loop(), variable, style.order);
    const int words = variable.area->isBit() ? 1 : wordsPerValue(variable.format);
    const VariableFreshness freshness = session.ledger().freshness(index);
    const QString status = freshnessText(freshness, now);
    // A variable never read shows no value: its cached zeros are no reading.
    const bool read = freshness.status != Freshness::NeverRead;
    std::vector<TableRow> rows;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int address = variable.address + static_cast<int>(i) * words;
        const QString modbus = hexWord(static_cast<std::uint16_t>(variable.area->modbusBase + address)) + QLatin1Char(' ')
                               + modbusReference(*variable.area, address, style.addressBase);
        const QString value = read ? fromUtf8(shown[i].text) : QStringLiteral("-");
        rows.push_back(TableRow{QStringLiteral("%1 %2 %3 %4 %5  %6  %7%8")
                                    .arg(QString::fromLatin1(variable.area->name) + QString::number(address), -8)
                                    .arg(variable.station, 3).arg(variable.area->readFunction, 2).arg(modbus, -13)
                                    .arg(value, 11)
                                    .arg(variable.area->isBit() ? QString()
                                                                : rawText(raw, i * static_cast<std::size_t>(words), words, read),
                                         -13)
                                    .arg(style.trend ? style.trend(index, static_cast<int>(i)) + QStringLiteral("  ")
                                                     : QString())
                                    .arg(status),
                                freshness.status == Freshness::Ok});
    }
    return rows;
}

// At most `room` lines of `rows`: all of them when they fit, else the
// failing and stale rows first, then fresh ones, and a line that counts the
// rows left out.
QStringList fittedRows(const std::vector<TableRow>& rows, int room)
{
    QStringList out;
    if (static_cast<int>(rows.size()) <= room) {
        for (const TableRow& row : rows)
            out << row.text;
        return out;
    }
    for (bool ok : {false, true})
        for (const TableRow& row : rows)
            if (row.ok == ok && out.size() < room - 1)
                out << row.text;
    out << QStringLiteral("... %1 more rows: a taller terminal shows them")
               .arg(static_cast<int>(rows.size()) - out.size());
    return out;
}

} // namespace

std::vector<TableRow> tableRows(const Session& session, const TableStyle& style)
{
    const Clock::time_point now = Clock::now();
    std::vector<TableRow> rows;
    for (int v = 0; v < session.variables().size(); ++v)
        for (TableRow& row : variableRows(session, v, style, now))
            rows.push_back(std::move(row));
    return rows;
}

QStringList tableLines(const Session& session, const TableStyle& style)
{
    QStringList lines{tableHeader(style)};
    for (const TableRow& row : tableRows(session, style))
        lines << row.text;
    return lines;
}

QStringList recentErrorLines(const Ledger& ledger)
{
    QStringList lines;
    for (const ErrorEvent& event : ledger.figures().recentErrors())
        lines << QStringLiteral("%1 %2 %3: %4%5").arg(fromUtf8(isoLocalTime(event.when)).mid(11, 12),
                                                      fromUtf8(event.elements.empty() ? std::string("-") : event.elements),
                                                      QStringLiteral("station %1").arg(event.station),
                                                      fromUtf8(event.shortCause.empty() ? event.cause : event.shortCause),
                                                      event.givenUp ? QStringLiteral(", given up") : QString());
    return lines;
}

Screen::Screen(Mode mode, const TableStyle& style) : mode_(mode), style_(style) {}

void Screen::print(FILE* to, const QString& text)
{
    qx::tools::writeText(to, utf8(text));
}

void Screen::note(const QString& line)
{
    print(mode_ == Mode::Json ? stderr : stdout, line + QLatin1Char('\n'));
}

void Screen::heading(const QString& line)
{
    heading_ = line;
    note(line);
}

void Screen::update(const Session& session)
{
    const Clock::time_point now = Clock::now();
    // The drawing shares the polling thread: a console slow to take it (a
    // Windows one) is drawn on less often, so that it costs the polling at
    // most a tenth of the time.
    const Clock::duration pace = mode_ == Mode::Live ? std::max<Clock::duration>(std::chrono::milliseconds(100),
                                                                                 10 * lastDrawTook_)
                                                     : std::chrono::milliseconds(1000);
    if (mode_ == Mode::Json || now - lastUpdate_ < pace)
        return;
    lastUpdate_ = now;
    if (mode_ == Mode::Live)
        draw(session);
    else
        note(statusLine(session));
    lastDrawTook_ = Clock::now() - now;
}

// Moves the cursor to the top left corner without an escape code, where
// the console has a call for it.
static void homeCursor()
{
#ifdef _WIN32
    SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), COORD{0, 0});
#endif
}

void Screen::draw(const Session& session)
{
    QString text = escapes_ ? QLatin1String(kHome) : QString();
    if (!drawn_ && escapes_)
        text.prepend(QLatin1String(kClearScreen));
    drawn_ = true;
    // A table taller or wider than the terminal would scroll on every redraw:
    // the last line stays free for the cursor. The trend column is shown
    // only where it leaves the status its room.
    const TerminalSize size = terminalSize();
    TableStyle style = style_;
    if (size.columns > 0 && size.columns < kColumnsForTrend)
        style.trend = TrendText();
    QStringList lines = statusLines(session);
    if (!heading_.isEmpty())
        lines.prepend(heading_);
    lines << tableHeader(style);
    QStringList after;
    for (const Job& job : session.writes())
        after << jobLine("write", job, style_.order);
    for (const Job& job : session.onceReads())
        after << jobLine("once", job, style_.order);
    const QStringList errors = recentErrorLines(session.ledger());
    const int room = size.rows > 2 ? size.rows - 1 : std::numeric_limits<int>::max() / 2;
    const int errorRoom = std::min(static_cast<int>(errors.size()), std::max(0, room - static_cast<int>(lines.size()
                                                                                                 + after.size()) - 4));
    if (errorRoom > 0)
        after << QStringLiteral("recent errors:") << errors.mid(errors.size() - errorRoom);
    lines << fittedRows(tableRows(session, style), room - static_cast<int>(lines.size() + after.size())) << after;
    lines = lines.mid(0, room);
    if (!escapes_) {
        // Each line overwrites the last drawing's, blanks fill what it left below.
        while (size.rows > 2 && lines.size() < room)
            lines << QString();
        homeCursor();
    }
    const int width = usableColumns(size);
    for (const QString& line : lines) {
        const QString shown = width > 0 ? line.left(width) : line;
        text += (escapes_ ? shown + QLatin1String(kClearLine) : shown.leftJustified(width, QLatin1Char(' ')))
                + QLatin1Char('\n');
    }
    print(stdout, escapes_ ? text + QLatin1String(kClearBelow) : text);
}

void Screen::finish(const Session& session, const Outcome& outcome, const std::string& jsonReport)
{
    if (mode_ == Mode::Json) {
        qx::tools::writeText(stdout, jsonReport);
        return;
    }
    if (mode_ == Mode::Live) {
        draw(session);
    } else {
        note(tableLines(session, style_).join(QStringLiteral("\n")) + QLatin1Char('\n') + statusLines(session).join(QStringLiteral("\n")));
        for (const Job& job : session.writes())
            note(jobLine("write", job, style_.order));
        for (const Job& job : session.onceReads())
            note(jobLine("once", job, style_.order));
        const QStringList errors = recentErrorLines(session.ledger());
        if (!errors.isEmpty())
            note(QStringLiteral("recent errors:\n") + errors.join(QStringLiteral("\n")));
    }
    const QString stopped = QStringLiteral("stopped: %1, exit %2%3").arg(outcome.reason).arg(outcome.exitCode)
                                .arg(outcome.failed.isEmpty() ? QString() : QStringLiteral(": %1").arg(outcome.failed));
    // Below the live table the exit line is broken at spaces within the
    // table's width, not mid-word by the terminal.
    const int width = mode_ == Mode::Live ? usableColumns(terminalSize()) : 0;
    note(fromUtf8(qx::tools::wrapAtSpaces(utf8(stopped), static_cast<std::size_t>(width))));
}

} // namespace qx::host
