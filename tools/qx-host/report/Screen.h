// What a person sees: a live table refreshed in place on a terminal, plain
// lines elsewhere, or nothing but the final JSON report.
#ifndef QX_HOST_SCREEN_H
#define QX_HOST_SCREEN_H

#include "exchange/VariableFormat.h"
#include "session/Session.h"

#include <QStringList>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qx::host {

// "cycles 12  cycle 3.1 ms  2450 req/s, last 10 s 2400 req/s 0.0 % failed ...",
// the response times per station, the last error and the failing stations;
// statusLine joins them.
QStringList statusLines(const Session& session);
QString statusLine(const Session& session);
// The trend column's text of a variable's element (ChartFeed::trend).
using TrendText = std::function<QString(int variable, int element)>;
// One line per value: area and address, station, Modbus function and
// address, the value in its format, the raw words, its trend, and its freshness.
struct TableStyle {
    ByteOrder order = ByteOrder::CDAB;
    int addressBase = 0; // 1: the decimal column numbers from 1, holding registers as 4xxxx
    TrendText trend;     // the trend column's text, when the table has one
};
struct TableRow {
    QString text;
    bool ok = true;      // the variable is fresh
};
// The rows alone, one per value.
std::vector<TableRow> tableRows(const Session& session, const TableStyle& style);
// The header and the rows.
QStringList tableLines(const Session& session, const TableStyle& style);
// The latest errors, oldest first: time, request (with its station), cause.
QStringList recentErrorLines(const Ledger& ledger);

class Screen : public SessionObserver {
public:
    enum class Mode { Live, Plain, Json };

    Screen(Mode mode, const TableStyle& style);

    void note(const QString& line);
    // The line that names the PLC polled (its port, line settings and
    // stations, or the simulated PLC): printed now, and kept as the live
    // table's first line.
    void heading(const QString& line);
    // Without escape codes (a Windows console that takes none) the live
    // table is redrawn by moving the cursor home and overwriting each line.
    void useEscapes(bool escapes) { escapes_ = escapes; }
    // Redraws or prints a status line, no more often than the mode's pace.
    void update(const Session& session);
    void stepped(const Session& session) override { update(session); }
    qx::tools::Status cycleEnded(const Session&) override { return {}; }
    void finish(const Session& session, const Outcome& outcome, const std::string& jsonReport);
    void setTrend(TrendText trend) { style_.trend = std::move(trend); }

private:
    void draw(const Session& session);
    void print(FILE* to, const QString& text);

    Mode mode_;
    TableStyle style_;
    QString heading_;
    bool drawn_ = false;
    bool escapes_ = true;
    Clock::time_point lastUpdate_{};
    Clock::duration lastDrawTook_{};
};

} // namespace qx::host

#endif
