// The chart's file during a run: rewritten at most once a second, each time
// whole into a temporary file beside it that then replaces it, so that a
// browser reloading it never reads half a page; the last one without the
// reload.
#ifndef QX_CHART_PAGE_FILE_H
#define QX_CHART_PAGE_FILE_H

#include "tools/chart/ChartPage.h"

#include <chrono>
#include <string>

namespace qx::chart {

// Writes `text` to `path` through `path`.tmp and a rename; false with a
// one-line reason.
bool replaceFile(const std::string& path, const std::string& text, std::string* error);

class LivePage {
public:
    using Clock = std::chrono::steady_clock;

    explicit LivePage(std::string path, PageOptions options = PageOptions());

    const std::string& path() const { return path_; }
    // True when a second has passed since the last page was written, or none was.
    bool due(Clock::time_point now) const { return !written_ || now - last_ >= std::chrono::seconds(1); }
    // The live page, when due(); true when nothing needed writing or it was written.
    bool update(const Chart& chart, Clock::time_point now, std::string* error);
    // The final page, without the reload.
    bool finish(const Chart& chart, std::string* error);
    int writes() const { return writes_; }

private:
    std::string path_;
    PageOptions options_;
    bool written_ = false;
    Clock::time_point last_{};
    int writes_ = 0;
};

} // namespace qx::chart

#endif
