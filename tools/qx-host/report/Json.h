// The JSON the host console writes: null, booleans, whole numbers, other
// numbers, strings, arrays, and objects whose keys are kept sorted, written
// as indented UTF-8 text. Write-only, and on Qt 4 as on Qt 5 (Qt 4 has no
// JSON classes).
#ifndef QX_HOST_JSON_H
#define QX_HOST_JSON_H

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace qx::host {

class JsonArray;
class JsonObject;

class JsonValue {
public:
    JsonValue() = default;  // null
    JsonValue(bool value);
    JsonValue(int value);
    JsonValue(qint64 value);
    JsonValue(double value); // not finite: null, as JSON has no such number
    JsonValue(const QString& value);
    JsonValue(QLatin1String value);
    JsonValue(const char* value) = delete; // say which encoding: QString or QLatin1String
    JsonValue(const JsonArray& value);
    JsonValue(const JsonObject& value);

    // Appends the value's text to `out`, nested `depth` levels deep.
    void write(QByteArray* out, int depth) const;

private:
    enum class Kind { Scalar, Array, Object };
    Kind kind_ = Kind::Scalar;
    QByteArray scalar_ = "null"; // the text of a scalar, ready to write
    std::shared_ptr<const JsonArray> array_;
    std::shared_ptr<const JsonObject> object_;
};

class JsonArray {
public:
    JsonArray() = default;
    JsonArray(std::initializer_list<JsonValue> values) : values_(values) {}

    void append(const JsonValue& value) { values_.push_back(value); }
    bool isEmpty() const { return values_.empty(); }
    void write(QByteArray* out, int depth) const;

private:
    std::vector<JsonValue> values_;
};

class JsonObject {
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject() = default;
    JsonObject(std::initializer_list<Member> members);

    // Sets `key` to `value`, replacing an earlier value of the key.
    void insert(const QString& key, const JsonValue& value);
    bool isEmpty() const { return members_.empty(); }
    void write(QByteArray* out, int depth) const;
    // The whole document: the object indented by four spaces a level, and a
    // final line break.
    QByteArray toJson() const;

private:
    std::vector<Member> members_; // sorted by key
};

} // namespace qx::host

#endif
