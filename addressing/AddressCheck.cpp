#include "addressing/AddressCheck.h"

#include "addressing/EditorMessages.h"
#include "registers/RegisterArea.h"

#include <QChar>

namespace qx {
namespace {

// A bit address belongs in a bit area; a word address in any other name,
// unknown ones included, so that the range step can name the unknown area.
bool checkAreaType(const RegisterArea* area, int addressType)
{
    const bool bitArea = area && area->isBit();
    return bitArea ? addressType == 0 : addressType == 1;
}

// 64-bit sum: address + span must not wrap round to a small number.
bool insideArea(const RegisterArea& area, int address, int span)
{
    return address >= 0 && static_cast<long long>(address) + span <= area.lastAddress;
}

} // namespace

int addressFromText(const QString& addressText)
{
    bool ok = false;
    const int number = addressText.toInt(&ok, 10);
    return ok ? number : -1;
}

QString checkAddress(const QString& areaName, const QString& addressText, int& address, int span,
                     int language, int addressType)
{
    const RegisterArea* area = findArea(areaName);
    if (!checkAreaType(area, addressType))
        return editorMessage(EditorMessage::TypeMismatch, language);
    if (addressText.isEmpty())
        return editorMessage(EditorMessage::EmptyAddress, language);
    if (addressText.contains(QLatin1Char(' ')))
        return editorMessage(EditorMessage::SpacesInAddress, language);
    address = addressFromText(addressText);
    if (!area)
        return editorMessage(EditorMessage::UnknownArea, language);
    if (!insideArea(*area, address, span))
        return editorMessage(rangeMessage(area->editorRange), language);
    return QString();
}

} // namespace qx
