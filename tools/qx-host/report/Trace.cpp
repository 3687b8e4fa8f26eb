/*
 * Turns one exchange into trace text: the request's hex bytes and meaning, an echo line when echo
 * bytes were read back, then the reply with its meaning and result. traceLines assembles the
 * lines, describeReply names what arrived, and readData and resultText fill in the values and the
 * outcome. The checks in describeReply run in a fixed order, and readData relies on them, because
 * it decodes bytes by position.
 */
#include "report/Trace.h"

#include "exchange/ReplyCause.h"
#include "exchange/Utf8.h"
#include "tools/common/FrameView.h"
#include "tools/common/HexText.h"

#include <QStringList>

namespace qx::host {

namespace {

QString hexText(const QByteArray& bytes)
{
    return fromUtf8(qx::tools::hexText(bytes));
}

// The data words of a function 3 reply, or the bits of a function 1 reply:
// the bytes between the byte count and the CRC.
QString readData(int function, const QByteArray& reply)
{
    // Drops the two CRC bytes. The reply must hold at least two bytes, which describeReply ensures
    // by calling only once the length matches.
    const qx::tools::ByteView data = qx::tools::ByteView(reply).first(static_cast<std::size_t>(reply.size() - 2));
    QStringList items;
    // Data starts at index 3, after station, function and byte count, high byte first: 01 03 04 00
    // 0A 01 02 plus CRC gives "10 258".
    for (std::size_t i = 3; function == 3 && i + 1 < data.size(); i += 2)
        items << QString::number(data[i] << 8 | data[i + 1]);
    // Bits come lowest first, so a byte 0x05 reads "10100000".
    for (std::size_t i = 3; function == 1 && i < data.size(); ++i)
        for (int bit = 0; bit < 8; ++bit)
            items << QString::number(data[i] >> bit & 1);
    return items.join(function == 1 ? QString() : QStringLiteral(" "));
}

QString resultText(const Exchange& exchange)
{
    if (exchange.result == 1)
        return QStringLiteral("good");
    const QString failure = fromUtf8(failureText(exchange));
    if (exchange.result == 0)
        return QStringLiteral("failed: %1, will retry").arg(failure);
    return QStringLiteral("given up: %1").arg(failure);
}

} // namespace

QString describeReply(const QByteArray& request, const QByteArray& reply, int replyLength)
{
    // Tested before the empty reply, since silence after a broadcast is no failure.
    if (replyLength == 0)
        return QStringLiteral("none expected (broadcast)");
    if (reply.isEmpty())
        return QStringLiteral("no reply");
    const qx::tools::FrameView answer(reply);
    const CauseKind cause = diagnoseReply(request, reply, replyLength).kind;
    if (cause == CauseKind::Echo)
        return QStringLiteral("%1 bytes, starting with the request's own: an echo (try --echo)").arg(reply.size());
    // An exception reply is shorter than a normal read reply, so it is recognised before the
    // length is compared.
    if (answer.isException())
        return QStringLiteral("exception %1 %2").arg(*answer.exceptionCode()).arg(QLatin1String(exceptionName(*answer.exceptionCode())));
    if (reply.size() != replyLength)
        return QStringLiteral("%1 bytes, %2 expected").arg(reply.size()).arg(replyLength);
    if (cause == CauseKind::BadCrc)
        return QStringLiteral("%1 bytes, bad CRC").arg(reply.size());
    const int function = qx::tools::FrameView(request).function().value_or(0);
    // Five bytes are not data: station, function, byte count and two of CRC.
    if (function == 1 || function == 3)
        return QStringLiteral("%1 data bytes: %2").arg(reply.size() - 5).arg(readData(function, reply));
    return QStringLiteral("acknowledged");
}

QString traceLines(const Exchange& exchange)
{
    // With --echo, the adapter's echo read back before the reply.
    const QString echo = exchange.echo.isEmpty() ? QString()
                                                 : QStringLiteral("<= %1  echo\n").arg(hexText(exchange.echo));
    // The echo is %6 but stands ahead of the reply, and brings its own line break, so an empty one
    // leaves no blank line.
    return QStringLiteral("-> %1  %2\n%6<- %3  %4 => %5")
        .arg(hexText(exchange.request), describeRequest(exchange.request),
             exchange.reply.isEmpty() ? QStringLiteral("--") : hexText(exchange.reply),
             describeReply(exchange.request, exchange.reply, exchange.replyLength), resultText(exchange), echo);
}

} // namespace qx::host
