/*
 * Holds a JSON tree and writes it as indented text. A scalar becomes its final text in the
 * constructor, so writing only has to nest; arrays and objects are kept behind shared pointers.
 * The write() methods of value, array and object call each other, passing the depth down, with
 * toJson() starting at level 0.
 */
#include "report/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qx::host {

namespace {

void indent(QByteArray* out, int depth)
{
    out->append(QByteArray(4 * depth, ' '));
}

QByteArray quoted(const QString& text)
{
    // Escaping byte by byte works on UTF-8, as the bytes of a multi-byte character are all 0x80 or
    // above and can't match a quote, a backslash or a control character.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out("\"");
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

// The shortest text that reads back as the same double.
QByteArray numberText(double value)
{
    // The longest shortest form of a double has 24 characters, so 32 are enough and the result
    // needs no error check. to_chars writes no terminating zero, hence the explicit length.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return QByteArray(text, static_cast<int>(result.ptr - text));
}

} // namespace

JsonValue::JsonValue(bool value) : scalar_(value ? "true" : "false") {}
JsonValue::JsonValue(int value) : scalar_(QByteArray::number(value)) {}
JsonValue::JsonValue(qint64 value) : scalar_(QByteArray::number(value)) {}
JsonValue::JsonValue(double value) : scalar_(std::isfinite(value) ? numberText(value) : QByteArray("null")) {}
JsonValue::JsonValue(const QString& value) : scalar_(quoted(value)) {}
JsonValue::JsonValue(QLatin1String value) : scalar_(quoted(QString(value))) {}
// Takes a copy, so later changes to the caller's array don't show here; copies of this value share
// that one constant array.
JsonValue::JsonValue(const JsonArray& value) : kind_(Kind::Array), array_(std::make_shared<JsonArray>(value)) {}
JsonValue::JsonValue(const JsonObject& value) : kind_(Kind::Object), object_(std::make_shared<JsonObject>(value)) {}

void JsonValue::write(QByteArray* out, int depth) const
{
    switch (kind_) {
    case Kind::Scalar: out->append(scalar_); break;
    case Kind::Array: array_->write(out, depth); break;
    case Kind::Object: object_->write(out, depth); break;
    }
}

void JsonArray::write(QByteArray* out, int depth) const
{
    out->append("[\n");
    for (std::size_t i = 0; i < values_.size(); ++i) {
        indent(out, depth + 1);
        values_[i].write(out, depth + 1);
        // No comma after the last value, which JSON forbids. An empty array still takes two lines,
        // for its two brackets.
        out->append(i + 1 < values_.size() ? ",\n" : "\n");
    }
    indent(out, depth);
    out->append(']');
}

JsonObject::JsonObject(std::initializer_list<Member> members)
{
    // Going through insert() sorts the members, and of a repeated key the last value stays.
    for (const Member& member : members)
        insert(member.first, member.second);
}

void JsonObject::insert(const QString& key, const JsonValue& value)
{
    // Finds the first key not less than the new one: either the key itself, whose value is
    // replaced, or the place that keeps the order. With "a" and "c" present, "b" goes in before
    // "c". The search relies on the members being sorted already.
    const auto at = std::lower_bound(members_.begin(), members_.end(), key,
                                     [](const Member& member, const QString& k) { return member.first < k; });
    if (at != members_.end() && at->first == key)
        at->second = value;
    else
        members_.insert(at, Member(key, value));
}

void JsonObject::write(QByteArray* out, int depth) const
{
    out->append("{\n");
    for (std::size_t i = 0; i < members_.size(); ++i) {
        indent(out, depth + 1);
        out->append(quoted(members_[i].first));
        out->append(": ");
        members_[i].second.write(out, depth + 1);
        out->append(i + 1 < members_.size() ? ",\n" : "\n");
    }
    indent(out, depth);
    out->append('}');
}

QByteArray JsonObject::toJson() const
{
    QByteArray out;
    write(&out, 0);
    return out + '\n';
}

} // namespace qx::host
