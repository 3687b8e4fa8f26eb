// What differs between the two Qt majors the driver is built against (Qt 4.8
// for the host, Qt 5 for hosts ported to it and for the tools), in one place.
// Everything else the driver uses is common to both: QString::number in place
// of Qt 5's asprintf, constBegin/constEnd in place of cbegin/cend, and no
// name that Qt 4's keyword macros (slots, signals, emit, foreach) take over.
#ifndef QX_COMPAT_QT_COMPAT_H
#define QX_COMPAT_QT_COMPAT_H

#include <QCoreApplication>
#include <QString>

// Qt 5's QStringLiteral builds a text at compile time; Qt 4 has none, so
// there the host console's texts are converted from UTF-8 when used.
#if QT_VERSION < 0x050000 && !defined(QStringLiteral)
#define QStringLiteral(text) QString::fromUtf8(text)
#endif

namespace qx {

// The translation of a source text written in UTF-8, or the text itself when
// no translator has one. Qt 5 always reads source texts as UTF-8. Qt 4 reads
// them with QTextCodec::codecForTr(), which is the host's to set (Latin-1
// unless it did), so the encoding is named with each call instead.
inline QString translateUtf8(const char* context, const char* sourceText)
{
#if QT_VERSION >= 0x050000
    return QCoreApplication::translate(context, sourceText);
#else
    return QCoreApplication::translate(context, sourceText, nullptr, QCoreApplication::UnicodeUTF8);
#endif
}

} // namespace qx

#endif
