/*
 * Turns exchanges, driver codes and request bytes into text for people. A failed exchange is first
 * reduced to one code, taken from the driver's result or derived from the diagnosed cause, and
 * that code is then split into a kind and a category. Requests are decoded separately, straight
 * from their bytes.
 */
#include "exchange/Exchange.h"

#include "exchange/Utf8.h"
#include "tools/common/FrameView.h"
#include "tools/common/HexText.h"

namespace qx::host {

namespace {

QString hex4(int value)
{
    return fromUtf8(qx::tools::hexWord(static_cast<std::uint16_t>(value)));
}

} // namespace

int failureCode(const Exchange& exchange)
{
    // Results up to 1 carry no failure code, so the cause supplies one: result 0 with no reply and
    // category 2 gives 41 + 2 = 43, while a result of 71 is returned as it is.
    return exchange.result > 1 ? exchange.result : driverCodeOf(exchange.cause, exchange.var.category);
}

std::string failureText(const Exchange& exchange)
{
    return causeText(exchange.cause) + " [" + utf8(describeCode(failureCode(exchange))) + "]";
}

QString describeCode(int code)
{
    if (code == 0)
        return QStringLiteral("none");
    const struct { int base; const char* meaning; } kinds[] = {
        {11, "bad reply"}, {41, "no reply"}, {71, "wrong length"}};
    // Each kind spans twelve codes and the ranges don't overlap: 73 lies in 71 to 82 and reads as
    // wrong length, category 2.
    for (const auto& kind : kinds)
        if (code >= kind.base && code <= kind.base + 11)
            return QStringLiteral("%1 %2 (category %3)").arg(code).arg(QLatin1String(kind.meaning)).arg(code - kind.base);
    return QStringLiteral("%1 unknown").arg(code);
}

QString describeRequest(const QByteArray& request)
{
    const qx::tools::FrameView frame(request);
    // This one check stands for all four fields: the dereferences below rely on it.
    if (!frame.quantity())
        return QStringLiteral("short request");
    const int station = *frame.station();
    const int function = *frame.function();
    const int address = *frame.address();
    const int field = *frame.quantity();
    const QString to = station == 0 ? QStringLiteral("broadcast") : QStringLiteral("station %1").arg(station);
    switch (function) {
    case 1: return QStringLiteral("%1 read coils (1) address %2 quantity %3").arg(to, hex4(address)).arg(field);
    case 3: return QStringLiteral("%1 read holding registers (3) address %2 quantity %3").arg(to, hex4(address)).arg(field);
    // Only 0xFF00 reads as on; any other value, not just 0, is shown as off.
    case 5: return QStringLiteral("%1 write single coil (5) address %2 %3").arg(to, hex4(address), field == 0xFF00 ? QStringLiteral("on") : QStringLiteral("off"));
    case 6: return QStringLiteral("%1 write single register (6) address %2 value %3").arg(to, hex4(address)).arg(field);
    case 16: return QStringLiteral("%1 write multiple registers (16) address %2 quantity %3").arg(to, hex4(address)).arg(field);
    default: return QStringLiteral("%1 function %2").arg(to).arg(function);
    }
}

} // namespace qx::host
