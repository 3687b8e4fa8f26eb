#include "report/Trace.h"

#include "exchange/ReplyCause.h"

#include <QStringList>

namespace qx::host {

namespace {

// "01 03 00 00", built by hand: QByteArray::toHex takes no separator on Qt 4.
QString hexText(const QByteArray& bytes)
{
    QString text;
    for (int i = 0; i < bytes.size(); ++i)
        text += (i ? QStringLiteral(" ") : QString()) + QString::number(static_cast<quint8>(bytes.at(i)), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    return text;
}

int byteAt(const QByteArray& bytes, int index) { return static_cast<quint8>(bytes.at(index)); }

int wordAt(const QByteArray& bytes, int index) { return byteAt(bytes, index) << 8 | byteAt(bytes, index + 1); }

// The data words of a function 3 reply, or the bits of a function 1 reply.
QString readData(int function, const QByteArray& reply)
{
    QStringList items;
    const int dataBytes = reply.size() - 5;
    for (int i = 0; function == 3 && i + 1 < dataBytes; i += 2)
        items << QString::number(wordAt(reply, 3 + i));
    for (int i = 0; function == 1 && i < dataBytes; ++i)
        for (int bit = 0; bit < 8; ++bit)
            items << QString::number(byteAt(reply, 3 + i) >> bit & 1);
    return items.join(function == 1 ? QString() : QStringLiteral(" "));
}

QString resultText(const Exchange& exchange)
{
    if (exchange.result == 1)
        return QStringLiteral("good");
    const QString failure = QString::fromStdString(failureText(exchange));
    if (exchange.result == 0)
        return QStringLiteral("failed: %1, will retry").arg(failure);
    return QStringLiteral("given up: %1").arg(failure);
}

} // namespace

QString describeReply(const QByteArray& request, const QByteArray& reply, int replyLength)
{
    if (replyLength == 0)
        return QStringLiteral("none expected (broadcast)");
    if (reply.isEmpty())
        return QStringLiteral("no reply");
    if (reply.size() >= 3 && (byteAt(reply, 1) & 0x80))
        return QStringLiteral("exception %1 %2").arg(byteAt(reply, 2)).arg(QLatin1String(exceptionName(byteAt(reply, 2))));
    if (reply.size() != replyLength)
        return QStringLiteral("%1 bytes, %2 expected").arg(reply.size()).arg(replyLength);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(reply.constData());
    const auto* asked = reinterpret_cast<const std::uint8_t*>(request.constData());
    if (diagnoseReply(asked, request.size(), raw, reply.size(), replyLength).kind == CauseKind::BadCrc)
        return QStringLiteral("%1 bytes, bad CRC").arg(reply.size());
    const int function = request.size() > 1 ? byteAt(request, 1) : 0;
    if (function == 1 || function == 3)
        return QStringLiteral("%1 data bytes: %2").arg(reply.size() - 5).arg(readData(function, reply));
    return QStringLiteral("acknowledged");
}

QString traceLines(const Exchange& exchange)
{
    return QStringLiteral("-> %1  %2\n<- %3  %4 => %5")
        .arg(hexText(exchange.request), describeRequest(exchange.request),
             exchange.reply.isEmpty() ? QStringLiteral("--") : hexText(exchange.reply),
             describeReply(exchange.request, exchange.reply, exchange.replyLength), resultText(exchange));
}

} // namespace qx::host
