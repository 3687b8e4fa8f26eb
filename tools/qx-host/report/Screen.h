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
QStringList tableLines(const Session& session, WordOrder order, const TrendText& trend = TrendText());
// The latest errors, oldest first: time, request (with its station), cause.
QStringList recentErrorLines(const Ledger& ledger);

class Screen : public SessionObserver {
public:
    enum class Mode { Live, Plain, Json };

    Screen(Mode mode, WordOrder order);

    void note(const QString& line);
    void trace(const QString& lines);
    // Redraws or prints a status line, no more often than the mode's pace.
    void update(const Session& session);
    void stepped(const Session& session) override { update(session); }
    qx::tools::Status cycleEnded(const Session&) override { return {}; }
    void finish(const Session& session, const Outcome& outcome, const std::string& jsonReport);
    void setTrend(TrendText trend) { trend_ = std::move(trend); }

private:
    void draw(const Session& session);
    void print(FILE* to, const QString& text);

    Mode mode_;
    WordOrder order_;
    bool drawn_ = false;
    Clock::time_point lastUpdate_{};
    TrendText trend_;
};

} // namespace qx::host

#endif
