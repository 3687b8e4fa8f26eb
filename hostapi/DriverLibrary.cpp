#include "hostapi/DriverLibrary.h"

#include <QFileInfo>

namespace qx::host {

namespace {

// Resolves one export by its unmangled name into `slot`.
template <typename Fn>
bool bind(QLibrary& library, const char* name, Fn& slot, QString* error)
{
    slot = reinterpret_cast<Fn>(library.resolve(name));
    if (!slot && error)
        *error = QString::fromLatin1("driver %1 lacks the export %2: build the driver or pass --driver with the right file")
                     .arg(library.fileName(), QLatin1String(name));
    return slot != nullptr;
}

bool bindAll(QLibrary& library, DriverApi& api, QString* error)
{
#define QX_BIND(name) && bind(library, #name, api.name, error)
    return true QX_HOST_EXPORTS(QX_BIND);
#undef QX_BIND
}

} // namespace

std::unique_ptr<DriverLibrary> DriverLibrary::load(const QString& path, QString* error)
{
    std::unique_ptr<DriverLibrary> driver(new DriverLibrary);
    driver->library_.setFileName(path);
    if (!driver->library_.load()) {
        // A missing file is said as such, with its name as given: the
        // loader's own text names the variants of the name it tried.
        const QString why = QFileInfo(path).exists() ? driver->library_.errorString()
                                                     : QString::fromLatin1("no such file (give the driver library's "
                                                                           "file with --driver)");
        if (error)
            *error = QString::fromLatin1("cannot load the driver %1: %2").arg(path, why);
        return nullptr;
    }
    if (!bindAll(driver->library_, driver->api_, error))
        return nullptr;
    return driver;
}

DriverLibrary::~DriverLibrary()
{
    library_.unload();
}

} // namespace qx::host
