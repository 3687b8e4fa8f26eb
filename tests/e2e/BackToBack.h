// qx-host's arguments as the end-to-end tests give them.
#ifndef QX_TESTS_E2E_BACK_TO_BACK_H
#define QX_TESTS_E2E_BACK_TO_BACK_H

#include <QStringList>

namespace qxtest {

// Polls back to back unless the arguments give an interval: the tests were
// written before the default became a cycle a second.
inline QStringList backToBack(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (argument == QLatin1String("--interval") || argument == QLatin1String("-l"))
            return arguments;
    return arguments + QStringList{QStringLiteral("--interval"), QStringLiteral("0")};
}

} // namespace qxtest

#endif
