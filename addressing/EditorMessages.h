// The texts the address editor shows the user: one row per message, each in
// Chinese and English, handed out through Qt's translation of context
// "QObject" (as QObject::tr) so that the host's translators can replace them.
#ifndef QX_ADDRESSING_EDITOR_MESSAGES_H
#define QX_ADDRESSING_EDITOR_MESSAGES_H

#include "registers/RegisterArea.h"

#include <QString>
#include <array>
#include <cstddef>

namespace qx {

enum class EditorMessage {
    TypeMismatch,
    EmptyAddress,
    SpacesInAddress,
    RangeXY,
    RangeM,
    RangeSM,
    RangeS,
    RangeT,
    RangeC,
    RangeV,
    RangeSV,
    UnknownArea,
    CopyPastLastAddress,
};

inline constexpr int kEditorMessageCount = 13;

// Source texts, UTF-8, as the catalogue lists them (context "QObject").
struct EditorText {
    EditorMessage message;
    const char* chinese;
    const char* english;
};

// Every text the editor functions can return, in the order of EditorMessage.
const std::array<EditorText, kEditorMessageCount>& editorTexts();

// The message for language 0 (Chinese) or 1 (English); empty for any other.
QString editorMessage(EditorMessage message, int language);

// The range message of a group of areas.
EditorMessage rangeMessage(EditorRange range);

} // namespace qx

#endif
