#include "registers/RegisterArea.h"

namespace qx {

namespace {

// Whether the `length` UTF-16 units of `text` are exactly the ASCII name.
bool sameName(const char* name, const QChar* text, int length)
{
    for (int i = 0; i < length; ++i) {
        if (name[i] == '\0' || text[i].unicode() != static_cast<unsigned char>(name[i]))
            return false;
    }
    return name[length] == '\0';
}

} // namespace

const RegisterArea* findArea(const QString& name)
{
    // Names are one to three ASCII letters. Every request and every decoded
    // reply looks its area up, so the units are compared in place, without
    // building a string or measuring the table's names each time.
    const int length = name.size();
    if (length < 1 || length > 3)
        return nullptr;
    const QChar* text = name.constData();
    for (const RegisterArea& area : kRegisterAreas) {
        if (sameName(area.name, text, length))
            return &area;
    }
    return nullptr;
}

} // namespace qx
