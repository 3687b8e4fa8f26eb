// Byte arrays as spaced hex text ("01 03 0A"), so that a failing comparison
// prints both sides readably.
#ifndef QX_TESTS_TEST_HEX_H
#define QX_TESTS_TEST_HEX_H

#include <QByteArray>
#include <string>

inline std::string hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toUpper().toStdString();
}

#endif
