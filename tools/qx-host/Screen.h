// What a person sees: a live table refreshed in place on a terminal, plain
// lines elsewhere, or nothing but the final JSON report.
#ifndef QX_HOST_SCREEN_H
#define QX_HOST_SCREEN_H

#include "Session.h"

#include <QStringList>

#include <cstdio>

namespace qx::host {

// "cycles 12  cycle 3.1 ms  2450 req/s  good 600  retries 0  give-ups 0" and
// "last error none"; statusLine joins them.
QStringList statusLines(const Statistics& statistics, Clock::duration elapsed);
QString statusLine(const Statistics& statistics, Clock::duration elapsed);
// One line per polled element: area and address, station, value in decimal and hex.
QStringList tableLines(const Session& session);

class Screen {
public:
    enum class Mode { Live, Plain, Json };

    explicit Screen(Mode mode);

    void note(const QString& line);
    void trace(const QString& lines);
    // Redraws or prints a status line, no more often than the mode's pace.
    void update(const Session& session);
    void finish(const Session& session, const Outcome& outcome, const QByteArray& jsonReport);

private:
    void draw(const Session& session);
    void print(FILE* to, const QString& text);

    Mode mode_;
    bool drawn_ = false;
    Clock::time_point lastUpdate_{};
};

} // namespace qx::host

#endif
