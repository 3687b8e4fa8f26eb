// The console's side of the trend charts (tools/chart): each cycle's values
// into the chart and into the table's trend column, the --chart page live
// during the run and final at its end, and the page of --from-log.
#ifndef QX_HOST_CHART_FEED_H
#define QX_HOST_CHART_FEED_H

#include "Session.h"
#include "tools/chart/PageFile.h"
#include "tools/chart/Sparkline.h"
#include "tools/chart/Trend.h"

#include <memory>
#include <vector>

namespace qx::host {

class ChartFeed {
public:
    // `line` names the port and its settings for the page's header.
    ChartFeed(const Options& options, const QList<Variable>& variables, const QString& line);

    // With --chart, writes a first page, so that a path that can't be
    // written fails before the polling starts; false with a message.
    bool start(QString* error);
    // At each cycle's end: one row per variable, the writes that ended, and
    // the live page at most once a second. A page that can't be written
    // is said once; the run goes on.
    void cycle(const Session& session);
    // The final page; false with a message when it can't be written.
    bool finish(const Session& session, QString* error);
    // The trend column: the element's last readings (--ascii: in ASCII).
    QString trend(int variable, int element) const;
    // What cycle() had to say, once; empty when nothing.
    QString takeNote();

private:
    void header(const Session& session);
    // In the zone the run started in, as the log's chart shows its times.
    chart::WallMs now() const;
    void markWrites(const Session& session, chart::WallMs when);

    const Options& options_;
    QList<Variable> variables_;
    chart::Chart chart_;
    std::vector<chart::RecentValues> recent_;
    std::vector<JobStatus> writeSeen_;
    std::unique_ptr<chart::LivePage> page_;
    chart::Glyphs glyphs_;
    QString note_;
    int zone_ = 0;
    bool failed_ = false;
};

// --chart FILE --from-log LOG: the page of a --log file, no line opened.
// `variables` give the formats when --vars was given. The exit status.
int chartFromLog(const Options& options, const QList<Variable>& variables);

} // namespace qx::host

#endif
