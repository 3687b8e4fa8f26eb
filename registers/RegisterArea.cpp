#include "registers/RegisterArea.h"

namespace qx {

const RegisterArea* findArea(const QString& name)
{
    // Names are one to three ASCII letters; compare without building a QString.
    const int length = name.size();
    if (length < 1 || length > 3)
        return nullptr;
    for (const RegisterArea& area : kRegisterAreas) {
        if (name == QLatin1String(area.name))
            return &area;
    }
    return nullptr;
}

} // namespace qx
