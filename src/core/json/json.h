#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarnek::json {

using Json = nlohmann::ordered_json;

// Parses text; nullopt for anything that is not one complete JSON value. Never throws.
std::optional<Json> parse(std::string_view text);
std::optional<Json> parse(const QByteArray& bytes);
// Compact form, and the two-space indented form.
std::string dump(const Json& value);
std::string dumpIndented(const Json& value);
QByteArray dumpBytes(const Json& value);

inline QString toQString(const std::string& s) { return QString::fromStdString(s); }
inline std::string fromQString(const QString& s) { return s.toStdString(); }

// Member lookup: nullptr when `object` is not an object or has no such member.
const Json* member(const Json& object, std::string_view key);

// Typed reads of a member. Each answers nullopt when the member is missing, null or of
// another kind; none throws. Booleans are never numbers and numbers never booleans.
std::optional<QString> text(const Json& object, std::string_view key);
std::optional<bool> boolean(const Json& object, std::string_view key);
// Any number (integer or floating point).
std::optional<double> number(const Json& object, std::string_view key);
// A number written as an integer (30, not 30.0) that fits in 64 bits.
std::optional<std::int64_t> integer(const Json& object, std::string_view key);
// Any number, floating point truncated toward zero, when the result fits in 64 bits.
std::optional<std::int64_t> truncatedInteger(const Json& object, std::string_view key);
const Json* object(const Json& object, std::string_view key);
const Json* array(const Json& object, std::string_view key);

// Value-level forms of the same rules.
bool isNumber(const Json& v);  // integer or floating point, not boolean
bool isIntegral(const Json& v);
std::optional<double> asNumber(const Json& v);
std::optional<std::int64_t> asInteger(const Json& v);
std::optional<std::int64_t> asTruncatedInteger(const Json& v);
std::optional<QString> asText(const Json& v);

// Range-checked double → integer conversions (the plain cast is undefined out of range).
std::optional<std::int64_t> toInt64(double value);  // truncates toward zero
std::optional<int> toInt32(double value);
bool fitsInt64(double value);

// A QString as a JSON string value.
inline Json str(const QString& s) { return Json(s.toStdString()); }

}  // namespace tarnek::json
