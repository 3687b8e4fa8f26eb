// Fuzz target: the editor functions, checkAddress, addressFromText and
// buildAddressSeries, with any area name, any text the user may type (spaces,
// signs, digits past 32 bits, any Unicode) and any numbers.
//
// Checked: the verdict is the message of the first failing rule in its
// order, the parsed address is written only once the text rules passed, and
// a series holds exactly its copies, each kept inside the area, its text the
// number's, with the question exactly when one had to be moved.
#include "FuzzSupport.h"
#include "addressing/AddressCheck.h"
#include "addressing/AddressSeries.h"
#include "addressing/EditorMessages.h"

namespace {

using qx::EditorMessage;
using qxfuzz::FuzzInput;

int language(FuzzInput& in)
{
    const int pick = in.byte() % 4;
    return pick < 3 ? pick : in.i32();
}

// The address text the editor might hand over: digits with now and then a
// sign, a space, other white space or anything else mixed in.
QString addressText(FuzzInput& in)
{
    if (in.byte() % 2)
        return in.text(24);
    QString text;
    static const char kPieces[] = "0123456789 -+\t";
    for (int n = in.byte() % 12; n > 0; --n)
        text.append(QLatin1Char(kPieces[in.byte() % (sizeof kPieces - 1)]));
    return text;
}

void checkAddressRules(FuzzInput& in)
{
    const QString area = in.areaName();
    const QString text = addressText(in);
    const int span = in.number();
    const int lang = language(in);
    const int addressType = in.byte() % 4 == 3 ? in.i32() : in.byte() % 2;
    const int untouched = in.i32();

    // The first failing rule, decided here in the rules' own order.
    const qx::RegisterArea* found = qx::findArea(area);
    const bool bitArea = found && found->isBit();
    const int parsed = qx::addressFromText(text);
    bool parsing = false;
    EditorMessage failed = EditorMessage::TypeMismatch;
    bool ok = false;
    if (addressType != (bitArea ? 0 : 1)) {
        failed = EditorMessage::TypeMismatch;
    } else if (text.isEmpty()) {
        failed = EditorMessage::EmptyAddress;
    } else if (text.contains(QLatin1Char(' '))) {
        failed = EditorMessage::SpacesInAddress;
    } else {
        parsing = true;
        if (!found)
            failed = EditorMessage::UnknownArea;
        else if (parsed < 0 || qint64{parsed} + span > found->lastAddress)
            failed = qx::rangeMessage(found->editorRange);
        else
            ok = true;
    }

    int address = untouched;
    const QString verdict = qx::checkAddress(area, text, address, span, lang, addressType);
    QX_FUZZ_CHECK(address == (parsing ? parsed : untouched));
    QX_FUZZ_CHECK(verdict == (ok ? QString() : qx::editorMessage(failed, lang)));
    if (lang == 0 || lang == 1)
        QX_FUZZ_CHECK(verdict.isEmpty() == ok);
    else
        QX_FUZZ_CHECK(verdict.isEmpty());
}

// Plain decimal text parses to its value; text without a digit is no number.
void checkAddressText(FuzzInput& in)
{
    const QString text = addressText(in);
    const int parsed = qx::addressFromText(text);
    bool digit = false;
    for (const QChar c : text)
        digit = digit || c.isDigit();
    if (!digit)
        QX_FUZZ_CHECK(parsed == -1);
    const quint32 value = static_cast<quint32>(in.i32()) % 1000000000u;
    const QString plain = QString::number(value).rightJustified(in.byte() % 12, QLatin1Char('0'));
    QX_FUZZ_CHECK(qx::addressFromText(plain) == static_cast<int>(value));
}

void checkSeries(FuzzInput& in)
{
    const QString area = in.areaName();
    const int start = in.number();
    const int copies = in.byte() % 8 == 7 ? in.i32() : in.byte() % 64;
    const int step = in.number();
    const int lang = language(in);
    QStringList texts{QStringLiteral("stale")};
    QVector<int> addresses{-7, 7};

    const QString result = qx::buildAddressSeries(area, start, copies, step, texts, addresses, lang);
    const qx::RegisterArea* found = qx::findArea(area);
    if (!found || copies < 1 || copies > qx::kMaxSeriesCopies) {
        QX_FUZZ_CHECK(texts.isEmpty() && addresses.isEmpty() && result.isEmpty());
        return;
    }
    QX_FUZZ_CHECK(texts.size() == copies && addresses.size() == copies);
    bool moved = false;
    for (int i = 0; i < copies; ++i) {
        const qint64 wanted = qint64{start} + qint64{i + 1} * step;
        const qint64 kept = qBound<qint64>(0, wanted, found->lastAddress);
        moved = moved || kept != wanted;
        QX_FUZZ_CHECK(addresses[i] == kept);
        QX_FUZZ_CHECK(texts[i] == QString::number(kept));
    }
    QX_FUZZ_CHECK(result == (moved ? qx::editorMessage(EditorMessage::CopyPastLastAddress, lang) : QString()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    for (int step = 0; step < 32 && !in.exhausted(); ++step) {
        switch (in.byte() % 3) {
        case 0: checkAddressRules(in); break;
        case 1: checkAddressText(in); break;
        default: checkSeries(in); break;
        }
    }
    return 0;
}
