/*
 * Opens, renames and removes files and writes text, in two sets of the same functions chosen at
 * compile time. On Windows a path is converted by wide and handed to a wide-character call;
 * elsewhere its bytes go straight to the C library. The Windows writeText also tells a console
 * from a file or pipe, as only the console gets UTF-16.
 */
#include "tools/common/Utf8File.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace qx::tools {

#ifdef _WIN32
namespace {

// False, with errno EINVAL, for bytes that are no UTF-8.
bool wide(const std::string& text, std::wstring* out)
{
    // Length -1 counts the terminating zero too, so an empty path gives 1 and is not taken for a
    // failure; "ab" gives 3, and the resize below cuts it to 2.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        errno = EINVAL;
        return false;
    }
    out->assign(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, &(*out)[0], length);
    out->resize(static_cast<std::size_t>(length - 1));
    return true;
}

} // namespace

File openFile(const std::string& path, const char* mode)
{
    std::wstring name, wideMode;
    if (!wide(path, &name) || !wide(mode, &wideMode))
        return File();
    return File(_wfopen(name.c_str(), wideMode.c_str()));
}

bool moveOver(const std::string& from, const std::string& to)
{
    std::wstring source, target;
    if (!wide(from, &source) || !wide(to, &target))
        return false;
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    // MoveFileExW reports through GetLastError, not errno, so its failures are all given as
    // EACCES.
    errno = EACCES;
    return false;
}

bool removeFile(const std::string& path)
{
    std::wstring name;
    return wide(path, &name) && _wremove(name.c_str()) == 0;
}

void writeText(std::FILE* to, const std::string& text)
{
    // WriteConsoleW bypasses the stream, so text still buffered there must go out first or it
    // would appear after this one.
    std::fflush(to);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(to)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which then gets the UTF-8 bytes unchanged.
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fwrite(text.data(), 1, text.size(), to);
        std::fflush(to);
        return;
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return;
    std::wstring shown(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &shown[0], length);
    // Older consoles take at most about 64 KB a call.
    constexpr DWORD kMostAtOnce = 8192;
    for (std::size_t at = 0; at < shown.size();) {
        DWORD part = static_cast<DWORD>(std::min<std::size_t>(shown.size() - at, kMostAtOnce));
        // A character of two UTF-16 units stays whole in one call.
        if (at + part < shown.size() && IS_HIGH_SURROGATE(shown[at + part - 1]))
            --part;
        DWORD written = 0;
        if (!WriteConsoleW(handle, shown.data() + at, part, &written, nullptr) || written == 0)
            return;
        // Goes on from what was really written: 10000 units taken in full need one call of 8192
        // and one of 1808.
        at += written;
    }
}
#else
File openFile(const std::string& path, const char* mode)
{
    return File(std::fopen(path.c_str(), mode));
}

bool moveOver(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}

void writeText(std::FILE* to, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}
#endif

} // namespace qx::tools
