/*
 * Wraps the JSON library so that malformed text, missing members and wrong kinds come back as
 * nullopt or nullptr. Text enters through parse(), which bounds the nesting; the keyed readers for
 * text and numbers find the member and pass it to the matching value-level function, so both forms
 * follow the same rules. Pointers from member(), object() and array() point into the value passed
 * in, and are usable only while it lives and is not modified.
 */
#include "core/json/json.h"

#include "core/json/json_limits.h"

#include <QByteArray>
#include <cmath>
#include <limits>

namespace tarnek::json {

std::optional<Json> parse(std::string_view text) {
  // The parser itself is iterative; the callback refuses each container that would open a level
  // beyond the limit, so nothing deeper is ever built, and the whole text is then refused.
  bool tooDeep = false;
  // The depth given for a start event counts the containers already open: level 64 arrives with
  // depth 63 and passes, level 65 arrives with 64 and is refused.
  const Json::parser_callback_t bound = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxDepth) {
      tooDeep = true;
    }
    return !tooDeep;
  };
  Json value = Json::parse(text.begin(), text.end(), bound, /*allow_exceptions=*/false);
  // The flag is needed besides is_discarded(): the library turns a top-level value refused by the
  // callback into null, which would pass for a valid result. A syntax error does give a discarded
  // value.
  if (tooDeep || value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> parse(const QByteArray& bytes) {
  return parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string dump(const Json& value) {
  // Invalid UTF-8 inside a string becomes the replacement character; the library's default handler
  // would throw. The -1 keeps everything on one line.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dumpIndented(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

QByteArray dumpBytes(const Json& value) { return QByteArray::fromStdString(dump(value)); }

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(std::string(key));
  if (it == object.end()) return nullptr;
  return &*it;
}

bool isNumber(const Json& v) { return v.is_number(); }
bool isIntegral(const Json& v) { return v.is_number_integer(); }

bool fitsInt64(double value) {
  // 2^63 is exactly representable; every double below it and at or above -2^63 fits.
  return std::isfinite(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

// The fraction goes before the range check, so -3.7 gives -3. NaN and infinities survive trunc()
// and are refused by fitsInt64().
std::optional<std::int64_t> toInt64(double value) {
  const double t = std::trunc(value);
  if (!fitsInt64(t)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::optional<int> toInt32(double value) {
  const double t = std::trunc(value);
  // Checked after truncation: 2147483647.9 is accepted as 2147483647, 2147483648.0 is refused. NaN
  // needs the isfinite() test, as both comparisons are false for it.
  if (!std::isfinite(t) || t < std::numeric_limits<int>::min() || t > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(t);
}

std::optional<double> asNumber(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::optional<std::int64_t> asInteger(const Json& v) {
  // Unsigned comes first because is_number_integer() is true for it too; 9223372036854775808 would
  // otherwise turn negative instead of being refused.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::int64_t> asTruncatedInteger(const Json& v) {
  // Integers stay off the double path, which loses digits above 2^53: 9007199254740993 comes back
  // exact.
  if (v.is_number_integer()) return asInteger(v);
  if (v.is_number_float()) return toInt64(v.get<double>());
  return std::nullopt;
}

std::optional<QString> asText(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return QString::fromStdString(v.get_ref<const std::string&>());
}

std::optional<QString> text(const Json& o, std::string_view key) {
  const Json* m = member(o, key);
  return m ? asText(*m) : std::nullopt;
}

std::optional<bool> boolean(const Json& o, std::string_view key) {
  const Json* m = member(o, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

std::optional<double> number(const Json& o, std::string_view key) {
  const Json* m = member(o, key);
  return m ? asNumber(*m) : std::nullopt;
}

std::optional<std::int64_t> integer(const Json& o, std::string_view key) {
  const Json* m = member(o, key);
  return m ? asInteger(*m) : std::nullopt;
}

std::optional<std::int64_t> truncatedInteger(const Json& o, std::string_view key) {
  const Json* m = member(o, key);
  return m ? asTruncatedInteger(*m) : std::nullopt;
}

const Json* object(const Json& o, std::string_view key) {
  const Json* m = member(o, key);
  return (m && m->is_object()) ? m : nullptr;
}

const Json* array(const Json& o, std::string_view key) {
  const Json* m = member(o, key);
  return (m && m->is_array()) ? m : nullptr;
}

}  // namespace tarnek::json
