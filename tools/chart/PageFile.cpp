/*
 * Renders the chart and swaps the result in for the file at the path. LivePage::update can be
 * called at any rate, as it writes only when due; finish writes whatever the time. Both set the
 * live flag on a copy of the options and end in replaceFile.
 */
#include "tools/chart/PageFile.h"

#include "tools/common/Utf8File.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qx::chart {

bool replaceFile(const std::string& path, const std::string& text, std::string* error)
{
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the file before the move, which Windows may refuse for a file
        // still open.
        const qx::tools::File file = qx::tools::openFile(temporary, "wb");
        if (!file) {
            *error = "--chart " + path + ": cannot write " + temporary + ": " + std::strerror(errno);
            return false;
        }
        // Buffered bytes may reach the disk only at the flush, so a full disk can show there
        // first.
        if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
            *error = "--chart " + path + ": writing " + temporary + " failed: " + std::strerror(errno);
            return false;
        }
    }
    if (!qx::tools::moveOver(temporary, path)) {
        *error = "--chart " + path + ": cannot replace it with " + temporary + ": " + std::strerror(errno);
        qx::tools::removeFile(temporary);
        return false;
    }
    return true;
}

LivePage::LivePage(std::string path, PageOptions options) : path_(std::move(path)), options_(options) {}

bool LivePage::update(const Chart& chart, Clock::time_point now, std::string* error)
{
    if (!due(now))
        return true;
    // Noted before the write, so a failed one also waits a second before the next try, and writes_
    // counts tries.
    written_ = true;
    last_ = now;
    PageOptions live = options_;
    live.live = true;
    ++writes_;
    return replaceFile(path_, renderPage(chart, live), error);
}

bool LivePage::finish(const Chart& chart, std::string* error)
{
    PageOptions last = options_;
    last.live = false;
    ++writes_;
    return replaceFile(path_, renderPage(chart, last), error);
}

} // namespace qx::chart
