/*
 * Holds the editor's messages in one table and hands them out by enumerator and language. The
 * enumerator's value is the row index, and a compile-time check ties the order of the rows to the
 * enum. The address check turns an area's range group into a message through rangeMessage and then
 * fetches the text through editorMessage; where no range is involved, the second is called
 * directly.
 */
#include "addressing/EditorMessages.h"

#include "compat/QtCompat.h"

namespace qx {
namespace {

// The Chinese texts travel as UTF-8 from this file to the translation call,
// which is told they are UTF-8; a compiler with another execution character
// set would garble them.
static_assert(sizeof("寄") == 4, "string literals must be UTF-8");

// QT_TRANSLATE_NOOP leaves the literal as it is and only marks it for Qt's lupdate tool. Its
// context has to stay the one editorMessage passes, and since Qt looks a translation up by its
// source text, rewording a row, even its spacing, detaches it from an existing catalogue entry.
constexpr std::array<EditorText, kEditorMessageCount> kEditorTexts{{
    {EditorMessage::TypeMismatch,
     QT_TRANSLATE_NOOP("QObject", "寄存器和地址类型不匹配!"),
     QT_TRANSLATE_NOOP("QObject", "The register and address type isn't match!")},
    {EditorMessage::EmptyAddress,
     QT_TRANSLATE_NOOP("QObject", "寄存器地址不能为空!"),
     QT_TRANSLATE_NOOP("QObject", "The register address can not be null!")},
    {EditorMessage::SpacesInAddress,
     QT_TRANSLATE_NOOP("QObject", "寄存器地址不能包含空格!"),
     QT_TRANSLATE_NOOP("QObject", "The register address can not contain spaces!")},
    {EditorMessage::RangeXY,
     QT_TRANSLATE_NOOP("QObject", "地址格式:ddd, 范围:0~1023"),
     QT_TRANSLATE_NOOP("QObject", "Address Format:ddd, range:0~1023")},
    {EditorMessage::RangeM,
     QT_TRANSLATE_NOOP("QObject", "地址格式: dddd, 范围: 0~12286"),
     QT_TRANSLATE_NOOP("QObject", "Address Format:dddd, range: 0~12286")},
    {EditorMessage::RangeSM,
     QT_TRANSLATE_NOOP("QObject", "地址格式: dddd, 范围: 0~214"),
     QT_TRANSLATE_NOOP("QObject", "Address Format:dddd, range: 0~214")},
    {EditorMessage::RangeS,
     QT_TRANSLATE_NOOP("QObject", "地址格式: dddd, 范围: 0~2047"),
     QT_TRANSLATE_NOOP("QObject", "Address Format:dddd, range: 0~2047")},
    {EditorMessage::RangeT,
     QT_TRANSLATE_NOOP("QObject", "地址格式: dddd, 范围: 0~1023"),
     QT_TRANSLATE_NOOP("QObject", "Address Format:dddd, range: 0~1023")},
    {EditorMessage::RangeC,
     QT_TRANSLATE_NOOP("QObject", "地址格式: dddd, 范围: 0~255"),
     QT_TRANSLATE_NOOP("QObject", "Address Format:dddd, range: 0~255")},
    {EditorMessage::RangeV,
     QT_TRANSLATE_NOOP("QObject", "地址格式: ddddd, 范围: 0~14846"),
     QT_TRANSLATE_NOOP("QObject", "Address Format:ddddd, range: 0~14846")},
    {EditorMessage::RangeSV,
     QT_TRANSLATE_NOOP("QObject", "地址格式: dddd, 范围: 0~153"),
     QT_TRANSLATE_NOOP("QObject", "Address Format:dddd, range: 0~153")},
    {EditorMessage::UnknownArea,
     QT_TRANSLATE_NOOP("QObject", "无此寄存器!"),
     QT_TRANSLATE_NOOP("QObject", "Register error!")},
    {EditorMessage::CopyPastLastAddress,
     QT_TRANSLATE_NOOP("QObject", "复制已超出地址最大限制, 是否继续复制?"),
     QT_TRANSLATE_NOOP("QObject", "Copy has exceeded the maximum limit of the address, and to be continue copy?")},
}};

// If kEditorMessageCount is raised without a new row, the spare last row is zero-filled and
// carries TypeMismatch, value 0, which differs from its index and stops the build.
constexpr bool rowsFollowTheEnum()
{
    for (std::size_t i = 0; i < kEditorTexts.size(); ++i) {
        if (static_cast<std::size_t>(kEditorTexts[i].message) != i)
            return false;
    }
    return true;
}
static_assert(rowsFollowTheEnum(), "kEditorTexts is indexed by EditorMessage");

} // namespace

const std::array<EditorText, kEditorMessageCount>& editorTexts() { return kEditorTexts; }

QString editorMessage(EditorMessage message, int language)
{
    // The message has to be one of the enumerators, because its value serves as the index
    // unchanged.
    const EditorText& text = kEditorTexts[static_cast<std::size_t>(message)];
    switch (language) {
    case 0:
        return translateUtf8("QObject", text.chinese);
    case 1:
        return translateUtf8("QObject", text.english);
    default:
        return QString();
    }
}

EditorMessage rangeMessage(EditorRange range)
{
    // Without a default label the compiler can warn when a range group has no case here; the
    // return below the switch serves a value that matches none.
    switch (range) {
    case EditorRange::XY: return EditorMessage::RangeXY;
    case EditorRange::M:  return EditorMessage::RangeM;
    case EditorRange::SM: return EditorMessage::RangeSM;
    case EditorRange::S:  return EditorMessage::RangeS;
    case EditorRange::T:  return EditorMessage::RangeT;
    case EditorRange::C:  return EditorMessage::RangeC;
    case EditorRange::V:  return EditorMessage::RangeV;
    case EditorRange::SV: return EditorMessage::RangeSV;
    }
    return EditorMessage::UnknownArea;
}

} // namespace qx
