/*
 * Numbers the copies of an object by adding the step once per copy and holding each result inside
 * the area. Both lists grow together, so one index finds a copy's text and its number.
 */
#include "addressing/AddressSeries.h"

#include "addressing/EditorMessages.h"
#include "registers/RegisterArea.h"

namespace qx {

QString buildAddressSeries(const QString& areaName, int startAddress, int copies, int step,
                           QStringList& addressTexts, QVector<int>& addresses, int language)
{
    addressTexts.clear();
    addresses.clear();
    const RegisterArea* area = findArea(areaName);
    if (!area || copies < 1 || copies > kMaxSeriesCopies)
        return QString();

    addressTexts.reserve(copies);
    addresses.reserve(copies);
    bool replaced = false;
    // 64 bits hold startAddress + copies * step for every allowed copies.
    long long next = startAddress;
    for (int i = 0; i < copies; ++i) {
        // The running sum itself is not clamped: with a last address of 255, start 250 and step 3,
        // the sums 253, 256, 259 give 253, 255, 255.
        next += step;
        const bool outside = next < 0 || next > area->lastAddress;
        const int address = next < 0 ? 0 : outside ? area->lastAddress : static_cast<int>(next);
        replaced = replaced || outside;
        addressTexts.append(QString::number(static_cast<unsigned>(address)));
        addresses.append(address);
    }
    return replaced ? editorMessage(EditorMessage::CopyPastLastAddress, language) : QString();
}

} // namespace qx
