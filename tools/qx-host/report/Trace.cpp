#include "report/Trace.h"

#include "exchange/ReplyCause.h"
#include "exchange/Utf8.h"
#include "registers/RegisterArea.h"
#include "tools/common/FrameView.h"
#include "tools/common/HexText.h"

#include <QStringList>

namespace qx::host {

namespace {

QString hexText(const QByteArray& bytes)
{
    return fromUtf8(qx::tools::hexText(bytes));
}

// The bit area a read of coils at `modbusAddress` reads, or null.
const RegisterArea* bitAreaAt(int modbusAddress)
{
    for (const RegisterArea& area : kRegisterAreas)
        if (area.readFunction == 1 && modbusAddress >= area.modbusBase && modbusAddress < area.modbusBase + area.capacity)
            return &area;
    return nullptr;
}

// The data words of a function 3 reply, or the bits of a function 1 reply
// by address, as many as the request asked for: the bytes between the byte
// count and the CRC.
QString readData(const QByteArray& request, const QByteArray& reply)
{
    const qx::tools::FrameView asked(request);
    const int function = asked.function().value_or(0);
    const qx::tools::ByteView data = qx::tools::ByteView(reply).first(static_cast<std::size_t>(reply.size() - 2));
    QStringList items;
    for (std::size_t i = 3; function == 3 && i + 1 < data.size(); i += 2)
        items << QString::number(data[i] << 8 | data[i + 1]);
    const int modbusAddress = asked.address().value_or(0);
    const RegisterArea* area = function == 1 ? bitAreaAt(modbusAddress) : nullptr;
    const int bits = asked.quantity().value_or(0);
    for (int n = 0; area && n < bits && 3 + static_cast<std::size_t>(n / 8) < data.size(); ++n)
        items << QStringLiteral("%1%2=%3").arg(QLatin1String(area->name)).arg(modbusAddress - area->modbusBase + n)
                     .arg(data[3 + static_cast<std::size_t>(n / 8)] >> (n % 8) & 1);
    return items.join(QStringLiteral(" "));
}

QString milliseconds(Clock::duration d)
{
    return QString::number(std::chrono::duration<double, std::milli>(d).count(), 'f', 1);
}

// "+12.345678": seconds since the run began, to the microsecond.
QString since(Clock::time_point start, Clock::time_point at)
{
    return QStringLiteral("+%1").arg(std::chrono::duration<double>(at - start).count(), 0, 'f', 6);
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
    if (replyLength == 0)
        return QStringLiteral("none expected (broadcast)");
    if (reply.isEmpty())
        return QStringLiteral("no reply");
    const qx::tools::FrameView answer(reply);
    const CauseKind cause = diagnoseReply(request, reply, replyLength).kind;
    if (cause == CauseKind::Echo)
        return QStringLiteral("%1 bytes, starting with the request's own: an echo (try --echo)").arg(reply.size());
    if (answer.isException())
        return QStringLiteral("exception %1 %2").arg(*answer.exceptionCode()).arg(QLatin1String(exceptionName(*answer.exceptionCode())));
    if (reply.size() != replyLength)
        return QStringLiteral("%1 bytes, %2 expected").arg(reply.size()).arg(replyLength);
    if (cause == CauseKind::BadCrc)
        return QStringLiteral("%1 bytes, bad CRC").arg(reply.size());
    const int function = qx::tools::FrameView(request).function().value_or(0);
    if (function == 1 || function == 3)
        return QStringLiteral("%1 data bytes: %2").arg(reply.size() - 5).arg(readData(request, reply));
    return QStringLiteral("acknowledged");
}

QString traceLines(const Exchange& exchange, Clock::time_point start)
{
    // With --echo, the adapter's echo read back before the reply.
    const QString echo = exchange.echo.isEmpty() ? QString()
                                                 : QStringLiteral("<= %1  echo\n").arg(hexText(exchange.echo));
    const QString turnaround = exchange.reply.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" (turnaround %1 ms)").arg(milliseconds(exchange.turnaround));
    return QStringLiteral("%1 -> %2  %3 (silence %4 ms)\n")
               .arg(since(start, exchange.sentAt), hexText(exchange.request), describeRequest(exchange.request),
                    milliseconds(exchange.silence))
        + echo
        + QStringLiteral("%1 <- %2  %3%4 => %5")
              .arg(since(start, exchange.sentAt + exchange.responseTime),
                   exchange.reply.isEmpty() ? QStringLiteral("--") : hexText(exchange.reply),
                   describeReply(exchange.request, exchange.reply, exchange.replyLength), turnaround,
                   resultText(exchange));
}

} // namespace qx::host
