// Where qx-host's trace goes: standard error, or the file --trace-file names.
#ifndef QX_HOST_APP_TRACE_FILE_H
#define QX_HOST_APP_TRACE_FILE_H

#include "exchange/Utf8.h"
#include "report/Trace.h"
#include "tools/common/Result.h"
#include "tools/common/Utf8File.h"

#include <QString>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace qx::host {

// Where the trace goes: standard error, or the file --trace-file names.
class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile()
    {
        if (own_)
            std::fclose(own_);
    }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    qx::tools::Status open(const QString& path)
    {
        if (path.isEmpty())
            return {};
#ifdef _WIN32
        own_ = _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"wb");
#else
        own_ = std::fopen(utf8(path).c_str(), "wb");
#endif
        if (!own_)
            return qx::tools::failure("--trace-file " + utf8(path) + ": cannot write it: " + std::strerror(errno));
        return {};
    }
    std::FILE* file() const { return own_ ? own_ : stderr; }

private:
    std::FILE* own_ = nullptr;
};

// Writes one exchange's trace lines, timed from `start`, and flushes them so
// that a trace followed with tail shows each exchange as it ends.
inline void writeTrace(const TraceFile& trace, const Exchange& exchange, std::chrono::steady_clock::time_point start)
{
    qx::tools::writeText(trace.file(), utf8(traceLines(exchange, start)) + '\n');
}

} // namespace qx::host

#endif
