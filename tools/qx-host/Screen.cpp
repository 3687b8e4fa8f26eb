/*
 * Turns a session's statistics, variables and jobs into text and writes it to suit the screen's
 * mode. The line builders are shared: update() shows their text at a limited pace during a run,
 * and finish() shows the closing state. In Live mode both repaint through draw(), while in Plain
 * mode they append lines through note(). In Json mode standard output carries the report alone, so
 * notes and traces go to standard error.
 */
#include "Screen.h"

#include "Trace.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace qx::host {

namespace {

// Going home erases nothing, so a redraw overwrites the old frame in place; the two partial clears
// remove what a longer one left behind.
const char kHome[] = "\x1b[H";
const char kClearScreen[] = "\x1b[2J";
const char kClearLine[] = "\x1b[K";
const char kClearBelow[] = "\x1b[J";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Rows and columns of the terminal on standard output, 0 when they can't be told.
winsize terminalSize()
{
    winsize size{};
    // Fails when standard output is no terminal; the zeros then make draw() skip clipping.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return winsize{};
    return size;
}

QString valueText(const Variable& variable, int value)
{
    // A word of 255 gives 0x00FF, a bit of 1 gives 0x1.
    const int digits = variable.area->isBit() ? 1 : 4;
    return QStringLiteral("%1  0x%2").arg(value, 6).arg(QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0')));
}

QString jobLine(const char* kind, const Job& job)
{
    // A one-shot read has no values until its report arrives, so its brackets stay empty while it
    // waits.
    QStringList values;
    for (int value : job.values)
        values << QString::number(value);
    return QStringLiteral("%1 %2 x%3 station %4: %5 [%6]")
        .arg(QLatin1String(kind), job.target.name()).arg(job.target.count).arg(job.target.station)
        .arg(QLatin1String(statusName(job.status)), values.join(QLatin1Char(' ')));
}

} // namespace

QStringList statusLines(const Statistics& s, Clock::duration elapsed)
{
    // An average over the whole elapsed time, not the last cycle's rate: 600 exchanges in 0.25 s
    // give 2400.
    const double perSecond = seconds(elapsed) > 0 ? static_cast<double>(s.exchanges) / seconds(elapsed) : 0.0;
    return {QStringLiteral("cycles %1  cycle %2 ms  %3 req/s  good %4  retries %5  give-ups %6")
                .arg(s.cycles).arg(seconds(s.lastCycleTime) * 1000.0, 0, 'f', 1).arg(perSecond, 0, 'f', 0)
                .arg(s.goodReplies).arg(s.retries).arg(s.giveUps),
            QStringLiteral("last error %1").arg(describeCode(s.lastErrorCode))};
}

QString statusLine(const Statistics& s, Clock::duration elapsed)
{
    return statusLines(s, elapsed).join(QStringLiteral("  "));
}

QStringList tableLines(const Session& session)
{
    // A negative width aligns left; the widths must match those of the rows below.
    QStringList lines{QStringLiteral("%1 %2 %3  %4").arg(QStringLiteral("variable"), -10)
                          .arg(QStringLiteral("station"), 7).arg(QStringLiteral("value"), 6).arg(QStringLiteral("hex"))};
    for (const Variable& variable : session.variables()) {
        const QVector<int> values = session.loop().values(variable);
        for (int i = 0; i < values.size(); ++i) {
            const QString name = QString::fromLatin1(variable.area->name) + QString::number(variable.address + i);
            lines << QStringLiteral("%1 %2 %3").arg(name, -10).arg(variable.station, 7).arg(valueText(variable, values.at(i)));
        }
    }
    return lines;
}

Screen::Screen(Mode mode) : mode_(mode) {}

void Screen::print(FILE* to, const QString& text)
{
    // Flushed each time, as buffered output would otherwise show up late.
    std::fputs(text.toLocal8Bit().constData(), to);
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
    // Session::run calls this on every pass of its loop, so calls within the pace of the last one
    // shown are dropped.
    if (mode_ == Mode::Json || now - lastUpdate_ < pace)
        return;
    lastUpdate_ = now;
    if (mode_ == Mode::Live)
        draw(session);
    else
        note(statusLine(session.loop().statistics(), session.elapsed()));
}

void Screen::draw(const Session& session)
{
    QString text = QLatin1String(kHome);
    if (!drawn_)
        text.prepend(QLatin1String(kClearScreen));
    drawn_ = true;
    QStringList lines = statusLines(session.loop().statistics(), session.elapsed()) + tableLines(session);
    for (const Job& job : session.writes())
        lines << jobLine("write", job);
    for (const Job& job : session.onceReads())
        lines << jobLine("once", job);
    // A table taller or wider than the terminal would scroll on every redraw.
    const winsize size = terminalSize();
    const int rows = size.ws_row;
    // With 24 rows and 30 lines, 22 lines stay and the notice counts 8. Those 23 lines each end in
    // a newline, which leaves the cursor on row 24 without scrolling.
    if (rows > 2 && lines.size() > rows - 1) {
        const int hidden = lines.size() - (rows - 2);
        lines = lines.mid(0, rows - 2);
        lines << QStringLiteral("... %1 more lines: a taller terminal shows them").arg(hidden);
    }
    for (const QString& line : lines)
        text += (size.ws_col > 1 ? line.left(size.ws_col - 1) : line) + QLatin1String(kClearLine) + QLatin1Char('\n');
    print(stdout, text + QLatin1String(kClearBelow));
}

void Screen::finish(const Session& session, const Outcome& outcome, const QByteArray& jsonReport)
{
    if (mode_ == Mode::Json) {
        // Written as raw bytes, without print()'s conversion to the local encoding.
        std::fwrite(jsonReport.constData(), 1, static_cast<size_t>(jsonReport.size()), stdout);
        std::fflush(stdout);
        return;
    }
    if (mode_ == Mode::Live) {
        // Drawn regardless of the pace, so the last frame shows the final state; the cursor ends
        // below it, where the closing note goes.
        draw(session);
    } else {
        note(tableLines(session).join(QLatin1Char('\n')) + QLatin1Char('\n')
             + statusLine(session.loop().statistics(), session.elapsed()));
        for (const Job& job : session.writes())
            note(jobLine("write", job));
        for (const Job& job : session.onceReads())
            note(jobLine("once", job));
    }
    note(QStringLiteral("stopped: %1, exit %2").arg(outcome.reason).arg(outcome.exitCode));
}

} // namespace qx::host
