#include "report/Screen.h"

#include "exchange/Utf8.h"
#include "report/TimeText.h"
#include "report/Trace.h"
#include "report/VariableView.h"
#include "tools/common/HexText.h"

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
QString jobLine(const char* kind, const Job& job, WordOrder order)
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

QStringList tableLines(const Session& session, WordOrder order, const TrendText& trend)
{
    QStringList lines{QStringLiteral("%1 %2 %3 %4 %5  %6  %7%8").arg(QStringLiteral("variable"), -10)
                          .arg(QStringLiteral("station"), 7).arg(QStringLiteral("fn"), 2)
                          .arg(QStringLiteral("modbus"), -6).arg(QStringLiteral("value"), 12)
                          .arg(QStringLiteral("raw"), -13).arg(trend ? QStringLiteral("%1  ").arg(QStringLiteral("trend"), -20) : QString())
                          .arg(QStringLiteral("status"))};
    const Clock::time_point now = Clock::now();
    for (int v = 0; v < session.variables().size(); ++v) {
        const Variable& variable = session.variables().at(v);
        const std::vector<std::uint16_t> raw = rawValues(session.loop(), variable);
        const std::vector<ShownValue> shown = shownValues(session.loop(), variable, order);
        const int words = variable.area->isBit() ? 1 : wordsPerValue(variable.format);
        const VariableFreshness freshness = session.ledger().freshness(v);
        const QString status = freshnessText(freshness, now);
        // A variable never read shows no value: its cached zeros are no reading.
        const bool read = freshness.status != Freshness::NeverRead;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const int address = variable.address + static_cast<int>(i) * words;
            QStringList rawText;
            for (int w = 0; !variable.area->isBit() && w < words; ++w)
                rawText << (read ? hexWord(raw[i * static_cast<std::size_t>(words) + static_cast<std::size_t>(w)])
                                 : QStringLiteral("-"));
            lines << QStringLiteral("%1 %2 %3 %4 %5  %6  %7%8")
                         .arg(QString::fromLatin1(variable.area->name) + QString::number(address), -10)
                         .arg(variable.station, 7).arg(variable.area->readFunction, 2)
                         .arg(hexWord(static_cast<std::uint16_t>(variable.area->modbusBase + address)), -6)
                         .arg(read ? fromUtf8(shown[i].text) : QStringLiteral("-"), 12)
                         .arg(rawText.join(QStringLiteral(" ")), -13)
                         .arg(trend ? trend(v, static_cast<int>(i)) + QStringLiteral("  ") : QString()).arg(status);
        }
    }
    return lines;
}

QStringList recentErrorLines(const Ledger& ledger)
{
    QStringList lines;
    for (const ErrorEvent& event : ledger.figures().recentErrors())
        lines << QStringLiteral("%1 %2: %3%4").arg(fromUtf8(isoLocalTime(event.when)),
                                                   fromUtf8(event.request),
                                                   fromUtf8(event.cause),
                                                   event.givenUp ? QStringLiteral(", given up") : QString());
    return lines;
}

Screen::Screen(Mode mode, WordOrder order) : mode_(mode), order_(order) {}

void Screen::print(FILE* to, const QString& text)
{
    std::fputs(text.toUtf8().constData(), to);
    std::fflush(to);
}

void Screen::note(const QString& line)
{
    print(mode_ == Mode::Json ? stderr : stdout, line + QLatin1Char('\n'));
}

void Screen::trace(const QString& lines)
{
    note(lines);
}

void Screen::update(const Session& session)
{
    const Clock::time_point now = Clock::now();
    const auto pace = mode_ == Mode::Live ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
    if (mode_ == Mode::Json || now - lastUpdate_ < pace)
        return;
    lastUpdate_ = now;
    if (mode_ == Mode::Live)
        draw(session);
    else
        note(statusLine(session));
}

void Screen::draw(const Session& session)
{
    QString text = QLatin1String(kHome);
    if (!drawn_)
        text.prepend(QLatin1String(kClearScreen));
    drawn_ = true;
    QStringList lines = statusLines(session) + tableLines(session, order_, trend_);
    for (const Job& job : session.writes())
        lines << jobLine("write", job, order_);
    for (const Job& job : session.onceReads())
        lines << jobLine("once", job, order_);
    const QStringList errors = recentErrorLines(session.ledger());
    if (!errors.isEmpty())
        lines << QStringLiteral("recent errors:") << errors;
    // A table taller or wider than the terminal would scroll on every redraw.
    const TerminalSize size = terminalSize();
    const int rows = size.rows;
    if (rows > 2 && lines.size() > rows - 1) {
        const int hidden = lines.size() - (rows - 2);
        lines = lines.mid(0, rows - 2);
        lines << QStringLiteral("... %1 more lines: a taller terminal shows them").arg(hidden);
    }
    for (const QString& line : lines)
        text += (size.columns > 1 ? line.left(size.columns - 1) : line) + QLatin1String(kClearLine) + QLatin1Char('\n');
    print(stdout, text + QLatin1String(kClearBelow));
}

void Screen::finish(const Session& session, const Outcome& outcome, const std::string& jsonReport)
{
    if (mode_ == Mode::Json) {
        std::fwrite(jsonReport.data(), 1, jsonReport.size(), stdout);
        std::fflush(stdout);
        return;
    }
    if (mode_ == Mode::Live) {
        draw(session);
    } else {
        note(tableLines(session, order_, trend_).join(QStringLiteral("\n")) + QLatin1Char('\n') + statusLines(session).join(QStringLiteral("\n")));
        for (const Job& job : session.writes())
            note(jobLine("write", job, order_));
        for (const Job& job : session.onceReads())
            note(jobLine("once", job, order_));
        const QStringList errors = recentErrorLines(session.ledger());
        if (!errors.isEmpty())
            note(QStringLiteral("recent errors:\n") + errors.join(QStringLiteral("\n")));
    }
    note(QStringLiteral("stopped: %1, exit %2%3").arg(outcome.reason).arg(outcome.exitCode)
             .arg(outcome.failed.isEmpty() ? QString() : QStringLiteral(": %1").arg(outcome.failed)));
}

} // namespace qx::host
