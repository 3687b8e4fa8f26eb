#include "tools/common/Utf8File.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qx::tools {

#ifdef _WIN32
namespace {

// False, with errno EINVAL, for bytes that are no UTF-8.
bool wide(const std::string& text, std::wstring* out)
{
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
    errno = EACCES;
    return false;
}

bool removeFile(const std::string& path)
{
    std::wstring name;
    return wide(path, &name) && _wremove(name.c_str()) == 0;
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
#endif

} // namespace qx::tools
