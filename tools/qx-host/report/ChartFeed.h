// The console's side of the trend charts (tools/chart): an observer of the
// session that takes each cycle's values into the chart and into the
// table's trend column, writes the --chart page live during the run and
// final at its end; and the page of --from-log.
#ifndef QX_HOST_CHART_FEED_H
#define QX_HOST_CHART_FEED_H

#include "exchange/VariableFormat.h"
#include "session/Session.h"
#include "tools/chart/PageFile.h"
#include "tools/chart/Sparkline.h"
#include "tools/chart/Trend.h"
#include "tools/common/Result.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qx::host {

struct ChartSettings {
    QString pagePath;  // --chart: empty, no page (the trend column still)
    QString device;    // the port named in the page's title; empty: the simulated PLC
    QString line;      // the port and its settings for the page's header
    bool ascii = false;
    ByteOrder byteOrder = ByteOrder::CDAB;
};

class ChartFeed : public SessionObserver {
public:
    ChartFeed(const ChartSettings& settings, const QList<Variable>& variables);

    // With a page, writes a first one, so that a path that can't be written
    // fails before the polling starts.
    qx::tools::Status start();
    void stepped(const Session&) override {}
    // One row per variable, the writes that ended, and the live page at
    // most once a second. A page that can't be written is told once to
    // onNote and the run goes on: this never fails the run.
    qx::tools::Status cycleEnded(const Session& session) override;
    // The final page.
    qx::tools::Status finish(const Session& session);
    // The trend column: the element's last readings (--ascii: in ASCII).
    QString trend(int variable, int element) const;

    std::function<void(const QString&)> onNote;

private:
    void header(const Session& session);
    // In the zone the run started in, as the log's chart shows its times.
    chart::WallMs now() const;
    void markWrites(const Session& session, chart::WallMs when);

    ChartSettings settings_;
    QList<Variable> variables_;
    chart::Chart chart_;
    std::vector<chart::RecentValues> recent_;
    std::vector<JobStatus> writeSeen_;
    std::unique_ptr<chart::LivePage> page_;
    chart::Glyphs glyphs_;
    int zone_ = 0;
    bool failed_ = false;
};

// --chart PAGE --from-log LOG: the page of a --log file, no line opened.
// `variables` give the formats (empty: those the log's values show). The
// line to print on success, or why not.
qx::tools::Result<std::string> chartFromLog(const QString& pagePath, const QString& logPath,
                                            const QList<Variable>& variables);

} // namespace qx::host

#endif
