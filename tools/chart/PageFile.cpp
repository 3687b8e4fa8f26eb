#include "tools/chart/PageFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qx::chart {

namespace {

// Renames `from` over `to`: at once on POSIX; on Windows, where rename
// refuses an existing target, through MoveFileEx.
bool moveOver(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

} // namespace

bool replaceFile(const std::string& path, const std::string& text, std::string* error)
{
    const std::string temporary = path + ".tmp";
    {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(temporary.c_str(), "wb"), std::fclose);
        if (!file) {
            *error = "--chart " + path + ": cannot write " + temporary + ": " + std::strerror(errno);
            return false;
        }
        if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
            *error = "--chart " + path + ": writing " + temporary + " failed: " + std::strerror(errno);
            return false;
        }
    }
    if (!moveOver(temporary, path)) {
        *error = "--chart " + path + ": cannot replace it with " + temporary + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

LivePage::LivePage(std::string path, PageOptions options) : path_(std::move(path)), options_(options) {}

bool LivePage::update(const Chart& chart, Clock::time_point now, std::string* error)
{
    if (!due(now))
        return true;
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
