// The console's one conversion between Qt's text and the std::string of the
// tools' common library, CLI11, nlohmann-json and its own reports: UTF-8
// both ways (QString's toStdString and fromStdString take Latin-1 on Qt 4,
// and Qt 4's QByteArray has no toStdString).
#ifndef QX_HOST_UTF8_H
#define QX_HOST_UTF8_H

#include <QByteArray>
#include <QString>

#include <string>

namespace qx::host {

inline std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace qx::host

#endif
