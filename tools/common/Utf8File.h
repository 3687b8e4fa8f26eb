// Files named by UTF-8 paths, and UTF-8 text written, on every system. fopen, rename and remove take
// the system's 8-bit code page on Windows, so there a path goes through its
// wide form; elsewhere the path is the bytes the system takes.
#ifndef QX_TOOLS_COMMON_UTF8_FILE_H
#define QX_TOOLS_COMMON_UTF8_FILE_H

#include <cstdio>
#include <memory>
#include <string>

namespace qx::tools {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// fopen's modes ("rb", "wb", "ab"); empty with errno set when it can't.
File openFile(const std::string& path, const char* mode);
// Renames `from` over `to`, replacing a `to` that exists (on Windows too,
// where rename refuses one); false with errno set when it can't.
bool moveOver(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);

// Writes UTF-8 text to a stream and flushes it. A Windows console gets the
// text in its wide form in one call: the C runtime hands a console its
// characters a few at a time, and under Wine a screenful that way took two
// seconds. Bytes that are no UTF-8 show as U+FFFD there.
void writeText(std::FILE* to, const std::string& text);

} // namespace qx::tools

#endif
