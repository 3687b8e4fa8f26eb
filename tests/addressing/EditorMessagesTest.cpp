// The editor's texts: exact in both languages, handed out through
// QObject::tr, and all listed in the translators' catalogue.
#include "addressing/AddressCheck.h"
#include "addressing/EditorMessages.h"

#include "TestHex.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTextCodec>
#include <QTranslator>
#include <QXmlStreamReader>

#include <iterator>
#include <string>

namespace {

using qx::EditorMessage;

TEST(EditorMessages, ExactTextsInBothLanguagesAndNoneInOthers)
{
    // The expected texts are written out here and not taken from editorTexts(), which would only
    // compare the table with itself. Spacing after the colons differs between rows and is part of
    // the text.
    const struct {
        EditorMessage message;
        const char* chinese;
        const char* english;
    } cases[] = {
        {EditorMessage::TypeMismatch, "寄存器和地址类型不匹配!", "The register and address type isn't match!"},
        {EditorMessage::EmptyAddress, "寄存器地址不能为空!", "The register address can not be null!"},
        {EditorMessage::SpacesInAddress, "寄存器地址不能包含空格!", "The register address can not contain spaces!"},
        {EditorMessage::RangeXY, "地址格式:ddd, 范围:0~1023", "Address Format:ddd, range:0~1023"},
        {EditorMessage::RangeM, "地址格式: dddd, 范围: 0~12286", "Address Format:dddd, range: 0~12286"},
        {EditorMessage::RangeSM, "地址格式: dddd, 范围: 0~214", "Address Format:dddd, range: 0~214"},
        {EditorMessage::RangeS, "地址格式: dddd, 范围: 0~2047", "Address Format:dddd, range: 0~2047"},
        {EditorMessage::RangeT, "地址格式: dddd, 范围: 0~1023", "Address Format:dddd, range: 0~1023"},
        {EditorMessage::RangeC, "地址格式: dddd, 范围: 0~255", "Address Format:dddd, range: 0~255"},
        {EditorMessage::RangeV, "地址格式: ddddd, 范围: 0~14846", "Address Format:ddddd, range: 0~14846"},
        {EditorMessage::RangeSV, "地址格式: dddd, 范围: 0~153", "Address Format:dddd, range: 0~153"},
        {EditorMessage::UnknownArea, "无此寄存器!", "Register error!"},
        {EditorMessage::CopyPastLastAddress, "复制已超出地址最大限制, 是否继续复制?",
         "Copy has exceeded the maximum limit of the address, and to be continue copy?"},
    };
    // A message added without a row stops the build. Only rows are counted, so each row must name
    // a different message.
    static_assert(std::size(cases) == qx::kEditorMessageCount, "one case per message");
    for (const auto& c : cases) {
        const int key = static_cast<int>(c.message);
        EXPECT_EQ(utf8(qx::editorMessage(c.message, 0)), c.chinese) << "message: " << key;
        EXPECT_EQ(utf8(qx::editorMessage(c.message, 1)), c.english) << "message: " << key;
        // One value just above the two languages, one below and one far off: none may fall back to
        // a language that exists.
        for (int other : {2, -1, 100})
            EXPECT_TRUE(qx::editorMessage(c.message, other).isEmpty()) << "message: " << key << " language " << other;
    }
}

// Independent of how this file's literals are encoded: the bytes themselves.
TEST(EditorMessages, ChineseTextsAreUtf8ByteForByte)
{
    // Five Chinese characters of three bytes each, then 21 for the ASCII exclamation mark.
    EXPECT_EQ(hex(qx::editorMessage(EditorMessage::UnknownArea, 0).toUtf8()),
              "E6 97 A0 E6 AD A4 E5 AF 84 E5 AD 98 E5 99 A8 21");
    // Mixes both kinds of character: the colon is the ASCII 3A followed by a space, and the last
    // seven bytes spell 0~12286.
    EXPECT_EQ(hex(qx::editorMessage(EditorMessage::RangeM, 0).toUtf8()),
              "E5 9C B0 E5 9D 80 E6 A0 BC E5 BC 8F 3A 20 64 64 64 64 2C 20 E8 8C 83 E5 9B B4 3A 20 30 7E 31 32 32 38 "
              "36");
    EXPECT_EQ(hex(qx::editorMessage(EditorMessage::CopyPastLastAddress, 0).toUtf8()),
              "E5 A4 8D E5 88 B6 E5 B7 B2 E8 B6 85 E5 87 BA E5 9C B0 E5 9D 80 E6 9C 80 E5 A4 A7 E9 99 90 E5 88 B6 2C "
              "20 E6 98 AF E5 90 A6 E7 BB A7 E7 BB AD E5 A4 8D E5 88 B6 3F");
}

// A Qt 4 host may set any codec for tr (Latin-1 is what Qt 4 assumes when
// none is set; a Chinese host may well pick GBK): the Chinese texts are read
// as the UTF-8 they are all the same, and the host's choice stays in place.
TEST(EditorMessages, ChineseTextsWhateverCodecTheHostSetForTr)
{
#if QT_VERSION >= 0x050000
    // Qt 5 has no codecForTr, so the Qt 4 body has to be compiled out; skipping it at run time
    // would not be enough.
    GTEST_SKIP() << "Qt 5 reads every source text as UTF-8";
#else
    // The codec is global to the process. It is kept here and put back at the end, so that other
    // tests run with the setting they expect.
    QTextCodec* const hostChoice = QTextCodec::codecForTr();
    // Both would garble UTF-8 if tr used them on the Chinese texts: Latin-1 makes every byte a
    // character of its own, GBK combines bytes into pairs.
    for (const char* codecName : {"ISO-8859-1", "GBK"}) {
        QTextCodec* codec = QTextCodec::codecForName(codecName);
        ASSERT_NE(codec, nullptr) << codecName;
        QTextCodec::setCodecForTr(codec);
        for (const qx::EditorText& text : qx::editorTexts()) {
            EXPECT_EQ(utf8(qx::editorMessage(text.message, 0)), text.chinese) << "codec: " << codecName;
            EXPECT_EQ(utf8(qx::editorMessage(text.message, 1)), text.english) << "codec: " << codecName;
        }
        // Checked after all lookups, so a lookup that changed the codec and did not restore it
        // shows up here.
        EXPECT_EQ(QTextCodec::codecForTr(), codec) << "the host's codec is left as it set it";
    }
    QTextCodec::setCodecForTr(hostChoice);
#endif
}

// Stands in for a host translation: marks every text of context QObject.
class MarkingTranslator : public QTranslator {
public:
    // The base class reports a translator without loaded messages as empty. This one makes its
    // texts in translate and has to say otherwise.
    bool isEmpty() const override { return false; }
    // Qt 4's virtual translate has no plural count; Qt 5 merged the two.
#if QT_VERSION >= 0x050000
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override
#else
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/) const override
#endif
    {
        // The QByteArray makes this a comparison of contents, not of pointers. The null string
        // returned means no translation, so Qt falls back to the source text.
        if (QByteArray(context) != "QObject")
            return QString();
        // The source text arrives as raw bytes and is decoded as UTF-8 here, so the Chinese texts
        // keep their characters between the marks.
        return QLatin1String("<") + QString::fromUtf8(sourceText) + QLatin1String(">");
    }
};

TEST(EditorMessages, HostTranslationsReplaceTheTexts)
{
    // QCoreApplication keeps references to argc and argv, so both are declared before it and
    // outlive it.
    int argc = 1;
    char program[] = "addressing_test";
    char* argv[] = {program, nullptr};
    QCoreApplication app(argc, argv);
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);

    int address = 0;
    // Goes through checkAddress to show that its messages are translated as well, not only those
    // fetched directly.
    EXPECT_EQ(qx::checkAddress(QString::fromLatin1("Q"), QString::fromLatin1("5"), address, 0, 1, 1).toStdString(),
              "<Register error!>");
    EXPECT_EQ(utf8(qx::editorMessage(EditorMessage::RangeXY, 0)), "<地址格式:ddd, 范围:0~1023>");
    // A language without texts must stay empty: an empty source text handed to this translator
    // would come back as "<>".
    EXPECT_TRUE(qx::editorMessage(EditorMessage::RangeXY, 2).isEmpty());
    QCoreApplication::removeTranslator(&translator);
}

// Source texts of context QObject in the committed catalogue.
QSet<QString> catalogueSources()
{
    QFile file(QString::fromUtf8(QX_CATALOGUE));
    // ASSERT cannot be used in a function that returns a value, so a failed open is recorded and
    // the function goes on.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << QX_CATALOGUE;
    QSet<QString> sources;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A context's name precedes its messages in the catalogue, so the name read last applies
        // to each source that follows.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source") && context == QLatin1String("QObject"))
            sources.insert(xml.readElementText());
    }
    // atEnd is also true after a parse error, so the loop ends quietly on a broken file; this
    // tells the two apart.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return sources;
}

TEST(EditorMessages, CatalogueListsEveryText)
{
    // Chinese and English are both source texts for tr, so the catalogue needs an entry for each.
    QSet<QString> expected;
    for (const qx::EditorText& text : qx::editorTexts())
        expected << QString::fromUtf8(text.chinese) << QString::fromUtf8(text.english);
    const QSet<QString> listed = catalogueSources();
    for (const QString& text : expected)
        EXPECT_TRUE(listed.contains(text)) << "missing from the catalogue: " << utf8(text);
    // The reverse direction finds entries left behind. A text changed only in the code is reported
    // twice: the new wording as missing, the old one as never shown.
    for (const QString& text : listed)
        EXPECT_TRUE(expected.contains(text)) << "catalogued but never shown: " << utf8(text);
}

} // namespace
