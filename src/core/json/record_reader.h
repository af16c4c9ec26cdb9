#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/json/json.h"

namespace tarnek::json {

// Reads the members of one wire record. A required member that is missing or null, or any
// member of the wrong kind, marks the read failed (`ok` false); optional members that are
// missing or null answer nullopt. Whole numbers accept any JSON number, truncated toward zero,
// and fail when the result does not fit in 64 bits.
class RecordReader {
 public:
  explicit RecordReader(const Json& object) : j_(object), ok_(object.is_object()) {}

  bool ok() const { return ok_; }

  std::optional<QString> text(const char* key, bool required = false) {
    const Json* m = present(key, required);
    return m ? check(asText(*m)) : std::nullopt;
  }
  std::optional<double> number(const char* key, bool required = false) {
    const Json* m = present(key, required);
    return m ? check(asNumber(*m)) : std::nullopt;
  }
  std::optional<std::int64_t> whole(const char* key, bool required = false) {
    const Json* m = present(key, required);
    return m ? check(asTruncatedInteger(*m)) : std::nullopt;
  }
  std::optional<bool> flag(const char* key, bool required = false) {
    const Json* m = present(key, required);
    return m ? check(m->is_boolean() ? std::optional<bool>(m->get<bool>()) : std::nullopt) : std::nullopt;
  }
  const Json* object(const char* key, bool required = false) {
    const Json* m = present(key, required);
    if (m && !m->is_object()) {
      ok_ = false;
      return nullptr;
    }
    return m;
  }

 private:
  const Json* present(const char* key, bool required) {
    const Json* m = member(j_, key);
    if (m && !m->is_null()) return m;
    if (required) ok_ = false;
    return nullptr;
  }
  template <class T>
  std::optional<T> check(std::optional<T> v) {
    if (!v) ok_ = false;
    return v;
  }

  const Json& j_;
  bool ok_;
};

// Text form helpers of the records: absent values read "null".
inline QString shown(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
inline QString shown(const std::optional<std::int64_t>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }
inline QString shown(const std::optional<double>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }
inline QString shown(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace tarnek::json
