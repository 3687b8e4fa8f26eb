#include "report/CsvLog.h"

#include "exchange/Utf8.h"
#include "report/TimeText.h"

#include <QString>

#include <cerrno>
#include <cstring>

namespace qx::host {

namespace {

// A field as CSV takes it: quoted when it holds a comma, a quote or a line break.
std::string field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + '"';
}

// Whether the file's first line is this log's header; rows appended under
// another header would be read in the wrong columns.
bool headerMatches(std::FILE* file, const std::string& header)
{
    std::vector<char> first(header.size() + 3, '\0');
    std::fseek(file, 0, SEEK_SET);
    const bool read = std::fgets(first.data(), static_cast<int>(first.size()), file) != nullptr;
    std::fseek(file, 0, SEEK_END);
    return read && std::string(first.data()) == header + "\n";
}

} // namespace

CsvLog::~CsvLog()
{
    if (file_)
        std::fclose(file_);
}

qx::tools::Status CsvLog::open(const std::string& path, const std::string& header)
{
    // Binary: the same bytes, one \n a row, on Windows as on Linux.
#ifdef _WIN32
    // Windows opens a name outside its code page only in its UTF-16 form.
    file_ = _wfopen(reinterpret_cast<const wchar_t*>(fromUtf8(path).utf16()), L"a+b");
#else
    file_ = std::fopen(path.c_str(), "a+b");
#endif
    if (!file_)
        return qx::tools::failure("--log " + path + ": cannot write the log: " + std::strerror(errno));
    std::fseek(file_, 0, SEEK_END);
    if (std::ftell(file_) == 0) {
        std::fprintf(file_, "%s\n", header.c_str());
    } else if (!headerMatches(file_, header)) {
        std::fclose(file_);
        file_ = nullptr;
        return qx::tools::failure("--log " + path + ": the file holds rows of other columns; give a new file, "
                                  "or move this one away");
    }
    if (flush())
        return {};
    return qx::tools::failure("--log " + path + ": cannot write the log");
}

void CsvLog::write(std::chrono::system_clock::time_point when, const LogRow& row)
{
    if (!file_)
        return;
    const std::string age = row.ageMs < 0 ? std::string() : std::to_string(row.ageMs);
    std::fprintf(file_, "%s,%d,%s,%d,%s,%s,%s,%s,%s\n", isoLocalTime(when).c_str(), row.station,
                 field(row.area).c_str(), row.address, field(row.value).c_str(), field(row.status).c_str(),
                 age.c_str(), field(row.cause).c_str(), field(row.source).c_str());
}

void CsvLog::writeWide(std::chrono::system_clock::time_point when, const std::vector<std::string>& fields)
{
    if (!file_)
        return;
    std::string row = isoLocalTime(when);
    for (const std::string& each : fields)
        row += ',' + field(each);
    std::fprintf(file_, "%s\n", row.c_str());
}

bool CsvLog::flush()
{
    return file_ && std::fflush(file_) == 0 && !std::ferror(file_);
}

} // namespace qx::host
