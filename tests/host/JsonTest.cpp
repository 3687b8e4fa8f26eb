// The report's JSON writer: every value kind reads back unchanged through an
// independent parser, text escapes included, and objects keep one value per
// key in sorted order.
#include "report/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace {

using qx::host::JsonArray;
using qx::host::JsonObject;
using qx::host::JsonValue;

// Checks the JSON writer both through a parser and byte for byte. The value table wraps each case
// in an object under one key, and readBack serialises that object, parses the text with Qt and
// hands back the result for comparison. A parse error is recorded together with the offending text
// but does not end the test. The ordering test compares the exact text instead, because a parsed
// object no longer shows indentation or the final newline.
QJsonObject readBack(const JsonObject& object)
{
    QJsonParseError error{};
    const QByteArray text = object.toJson();
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text.toStdString();
    return document.object();
}

TEST(HostJson, ValuesReadBackUnchanged)
{
    const struct {
        const char* name;
        JsonValue written;
        // What Qt's parser should yield, which differs from the written value where JSON has no
        // such number: infinity and NaN come back as null. 1 << 40 is 1099511627776, which a
        // double holds exactly.
        QJsonValue read;
    } cases[] = {
        {"null", JsonValue(), QJsonValue()},
        {"true", true, true},
        {"false", false, false},
        {"negative int", -32768, -32768},
        {"int64 past 32 bits", qint64(1) << 40, double(qint64(1) << 40)},
        {"fraction", 0.1, 0.1},
        {"shortest double", 278.5254983904321, 278.5254983904321},
        {"whole double", 52.0, 52.0},
        {"tiny double", 1e-300, 1e-300},
        {"infinity becomes null", std::numeric_limits<double>::infinity(), QJsonValue()},
        {"not a number becomes null", std::numeric_limits<double>::quiet_NaN(), QJsonValue()},
        {"quotes and backslash", QStringLiteral("a \"b\" \\c"), QStringLiteral("a \"b\" \\c")},
        {"control characters", QStringLiteral("\n\r\t\b\f") + QChar(0x01) + QChar(0x1f),
         QStringLiteral("\n\r\t\b\f") + QChar(0x01) + QChar(0x1f)},
        {"non-ASCII", QString::fromUtf8("\xe5\x9c\xb0\xe5\x9d\x80 \xc3\xa9"), QString::fromUtf8("\xe5\x9c\xb0\xe5\x9d\x80 \xc3\xa9")},
        {"Latin-1 text", QLatin1String("V100"), QStringLiteral("V100")},
        {"empty array", JsonArray(), QJsonArray()},
        {"nested array", JsonArray{1, JsonArray{2, 3}, JsonObject()}, QJsonArray{1, QJsonArray{2, 3}, QJsonObject()}},
        {"nested object", JsonObject{{QStringLiteral("a"), JsonObject{{QStringLiteral("b"), 1}}}},
         QJsonObject{{QStringLiteral("a"), QJsonObject{{QStringLiteral("b"), 1}}}}},
    };
    for (const auto& c : cases) {
        const QJsonObject read = readBack(JsonObject{{QStringLiteral("value"), c.written}});
        // A key that is absent reads as Undefined, which is not equal to null, so the null rows
        // also prove that the key was written.
        EXPECT_EQ(read.value(QStringLiteral("value")), c.read) << "case: " << c.name;
    }
}

TEST(HostJson, ObjectsKeepOneValuePerKeyInSortedOrder)
{
    JsonObject object{{QStringLiteral("zeta"), 1}, {QStringLiteral("alpha"), 2}};
    object.insert(QStringLiteral("mid"), 3);
    // A second insert under the same key replaces the value, so zeta goes from 1 to 4 and the text
    // has three members, not four.
    object.insert(QStringLiteral("zeta"), 4);
    EXPECT_EQ(object.toJson(), QByteArray("{\n    \"alpha\": 2,\n    \"mid\": 3,\n    \"zeta\": 4\n}\n"));
    EXPECT_TRUE(JsonObject().isEmpty());
    EXPECT_FALSE(object.isEmpty());
}

} // namespace
