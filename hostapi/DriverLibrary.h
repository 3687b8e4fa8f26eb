// The driver's exports as a host sees them: the library loaded by file name
// and every export of the list (QxHostExports.h) resolved by its C name,
// typed from the public header alone. The host console and the tests of the
// exported surface load the driver through this.
#ifndef QX_HOSTAPI_DRIVER_LIBRARY_H
#define QX_HOSTAPI_DRIVER_LIBRARY_H

#include "QxHostExports.h"
#include "Tovrena_QX_Series.h"

#include <QLibrary>
#include <QString>

#include <memory>

namespace qx::host {

// One function pointer per export, named as the export.
struct DriverApi {
#define QX_API_SLOT(name) decltype(&::name) name = nullptr;
    QX_HOST_EXPORTS(QX_API_SLOT)
#undef QX_API_SLOT
};

// The loaded library with its resolved exports. The library stays loaded for
// the object's life; unloading it destroys the driver's state.
class DriverLibrary {
public:
    // Loads `path` and resolves every export; null with a one-line reason in
    // `error` when the file cannot be loaded or an export is missing.
    static std::unique_ptr<DriverLibrary> load(const QString& path, QString* error);

    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    const DriverApi& api() const { return api_; }
    QString fileName() const { return library_.fileName(); }

private:
    DriverLibrary() = default;

    QLibrary library_;
    DriverApi api_;
};

} // namespace qx::host

#endif
