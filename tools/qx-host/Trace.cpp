/*
 * Puts one Modbus exchange into words for the trace. traceLines() builds two lines, the request in
 * hex with its meaning and the reply in hex with its meaning and the result. describeRequest() and
 * describeReply() decode the raw bytes by the function code, and the small helpers above them read
 * bytes and words by index without checking bounds, so the callers test the sizes first. Nothing
 * here keeps state.
 */
#include "Trace.h"

#include "ReplyCause.h"

#include <QStringList>

namespace qx::host {

namespace {

// "01 03 00 00", built by hand: QByteArray::toHex takes no separator on Qt 4.
QString hexText(const QByteArray& bytes)
{
    QString text;
    // The cast keeps a byte such as 0x83 from turning negative where char is signed, and the
    // padding gives 0x03 both its digits.
    for (int i = 0; i < bytes.size(); ++i)
        text += (i ? QStringLiteral(" ") : QString()) + QString::number(static_cast<quint8>(bytes.at(i)), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    return text;
}

int byteAt(const QByteArray& bytes, int index) { return static_cast<quint8>(bytes.at(index)); }

// Modbus sends the high byte of a word first: 01 2C reads as 300.
int wordAt(const QByteArray& bytes, int index) { return byteAt(bytes, index) << 8 | byteAt(bytes, index + 1); }

QString hex4(int value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}


// The data words of a function 3 reply, or the bits of a function 1 reply.
QString readData(int function, const QByteArray& reply)
{
    QStringList items;
    // Five bytes are not data: station, function and byte count in front, two CRC bytes behind.
    // The data therefore starts at index 3.
    const int dataBytes = reply.size() - 5;
    for (int i = 0; function == 3 && i + 1 < dataBytes; i += 2)
        items << QString::number(wordAt(reply, 3 + i));
    for (int i = 0; function == 1 && i < dataBytes; ++i)
        for (int bit = 0; bit < 8; ++bit)
            items << QString::number(byteAt(reply, 3 + i) >> bit & 1);
    return items.join(function == 1 ? QString() : QStringLiteral(" "));
}

// A result of 1 is good and 0 is a failure that is tried again; any other value reads as given up.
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

QString describeCode(int code)
{
    if (code == 0)
        return QStringLiteral("none");
    const struct { int base; const char* meaning; } kinds[] = {
        {11, "bad reply"}, {41, "no reply"}, {71, "wrong length"}};
    // Each kind covers twelve codes, from its base up to base + 11. Code 43 falls in the range
    // from 41 and reads "43 no reply (category 2)".
    for (const auto& kind : kinds)
        if (code >= kind.base && code <= kind.base + 11)
            return QStringLiteral("%1 %2 (category %3)").arg(code).arg(QLatin1String(kind.meaning)).arg(code - kind.base);
    return QStringLiteral("%1 unknown").arg(code);
}

QString describeRequest(const QByteArray& request)
{
    // The fields read below reach up to index 5, so anything shorter stops here.
    if (request.size() < 6)
        return QStringLiteral("short request");
    const int station = byteAt(request, 0);
    const int function = byteAt(request, 1);
    const int address = wordAt(request, 2);
    const int field = wordAt(request, 4);
    const QString to = station == 0 ? QStringLiteral("broadcast") : QStringLiteral("station %1").arg(station);
    switch (function) {
    case 1: return QStringLiteral("%1 read coils (1) address %2 quantity %3").arg(to, hex4(address)).arg(field);
    case 3: return QStringLiteral("%1 read holding registers (3) address %2 quantity %3").arg(to, hex4(address)).arg(field);
    // Only the value 0xFF00 is shown as on; any other value reads as off.
    case 5: return QStringLiteral("%1 write single coil (5) address %2 %3").arg(to, hex4(address), field == 0xFF00 ? QStringLiteral("on") : QStringLiteral("off"));
    case 6: return QStringLiteral("%1 write single register (6) address %2 value %3").arg(to, hex4(address)).arg(field);
    case 16: return QStringLiteral("%1 write multiple registers (16) address %2 quantity %3").arg(to, hex4(address)).arg(field);
    default: return QStringLiteral("%1 function %2").arg(to).arg(function);
    }
}

// The order of the checks matters: each one relies on the cases that returned before it.
QString describeReply(const QByteArray& request, const QByteArray& reply, int replyLength)
{
    if (replyLength == 0)
        return QStringLiteral("none expected (broadcast)");
    if (reply.isEmpty())
        return QStringLiteral("no reply");
    // An exception sets the top bit of the function code and carries its code in the third byte.
    // It has its own short length, so testing the length first would report it as a wrong size.
    if (reply.size() >= 3 && (byteAt(reply, 1) & 0x80))
        return QStringLiteral("exception %1 %2").arg(byteAt(reply, 2)).arg(QLatin1String(exceptionName(byteAt(reply, 2))));
    if (reply.size() != replyLength)
        return QStringLiteral("%1 bytes, %2 expected").arg(reply.size()).arg(replyLength);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(reply.constData());
    const auto* asked = reinterpret_cast<const std::uint8_t*>(request.constData());
    // Of the causes the diagnosis can name, only a bad CRC is reported here; the others go on to
    // the plain description.
    if (diagnoseReply(asked, request.size(), raw, reply.size(), replyLength).kind == CauseKind::BadCrc)
        return QStringLiteral("%1 bytes, bad CRC").arg(reply.size());
    // The function comes from the request, and only the two reads have data to list.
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
