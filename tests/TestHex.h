// Byte arrays as spaced hex text ("01 03 0A"), and texts as UTF-8, so that a
// failing comparison prints both sides readably.
#ifndef QX_TESTS_TEST_HEX_H
#define QX_TESTS_TEST_HEX_H

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string>

inline std::string hex(const QByteArray& bytes)
{
    std::string text;
    const QByteArray digits = bytes.toHex().toUpper();
    for (int i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            text += ' ';
        text.append(digits.constData() + i, 2);
    }
    return text;
}

// A text as UTF-8 bytes. QString::toStdString is UTF-8 on Qt 5 only; Qt 4's
// goes through QTextCodec::codecForCStrings (Latin-1 unless set).
inline std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A number as upper-case hex of at least `width` digits.
inline QString hexNumber(unsigned value, int width)
{
    return QString::number(value, 16).rightJustified(width, QLatin1Char('0')).toUpper();
}

#endif
