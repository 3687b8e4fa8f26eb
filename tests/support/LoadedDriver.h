// The driver library loaded by file name, as the host loads it, through the
// host console's own binding (hostapi/). Tests of the exported surface call
// the library through this, so they see what the host sees: the shared
// library's own driver object, not the one of the core they are linked with.
// The library's path comes from QX_DRIVER_LIBRARY (set by the build).
#ifndef QX_TESTS_SUPPORT_LOADED_DRIVER_H
#define QX_TESTS_SUPPORT_LOADED_DRIVER_H

#include "hostapi/DriverLibrary.h"

#include <memory>
#include <stdexcept>

namespace qxtest {

// The exports as members: lib.SetComInfo(&info).
class LoadedDriver : public qx::host::DriverApi {
public:
    LoadedDriver()
    {
        QString error;
        library_ = qx::host::DriverLibrary::load(QString::fromUtf8(QX_DRIVER_LIBRARY), &error);
        if (!library_)
            throw std::runtime_error(error.toStdString());
        static_cast<qx::host::DriverApi&>(*this) = library_->api();
    }

private:
    std::unique_ptr<qx::host::DriverLibrary> library_;
};

} // namespace qxtest

#endif
