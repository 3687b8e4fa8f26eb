// The --log file: one CSV row per variable per cycle, appended, so that a
// restarted run adds to the record instead of replacing it.
#ifndef QX_HOST_CSV_LOG_H
#define QX_HOST_CSV_LOG_H

#include "tools/common/Result.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace qx::host {

struct LogRow {
    int station = 0;
    std::string area;
    int address = 0;
    std::string value;   // the variable's values in its format, separated by spaces
    std::string status;  // "ok", "stale" or "never read"
    long long ageMs = -1; // since the last good read; -1 when never read
    std::string cause;   // why it is not ok; empty when it is
    std::string source;  // the port polled, or "simulated"
};

class CsvLog {
public:
    // A file that runs append to holds rows of real and simulated PLCs
    // alike: each row names its source.
    static constexpr const char* kHeader = "time,station,area,address,value,status,age_ms,cause,source";

    CsvLog() = default;
    ~CsvLog();
    CsvLog(const CsvLog&) = delete;
    CsvLog& operator=(const CsvLog&) = delete;

    // Opens `path` (UTF-8) for appending, with `header` when the file is
    // new or empty; or a one-line reason, also for a file whose header is
    // another.
    qx::tools::Status open(const std::string& path, const std::string& header = kHeader);
    bool isOpen() const { return file_ != nullptr; }
    // One row stamped with `when`; written out by flush().
    void write(std::chrono::system_clock::time_point when, const LogRow& row);
    // A row of the wide layout: the time, then a field for each element.
    void writeWide(std::chrono::system_clock::time_point when, const std::vector<std::string>& fields);
    // Hands the rows to the file; false when writing failed.
    bool flush();

private:
    std::FILE* file_ = nullptr;
};

} // namespace qx::host

#endif
