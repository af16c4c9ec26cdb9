#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <utility>

namespace tarnek::kvs {

// A decoded value. Tags this client never writes (lists, maps, custom types) load as Other: the
// key stays live and its frame is kept byte for byte, but no typed read sees it.
struct StoredValue {
  enum class Kind : std::uint8_t { Null, Number, Bool, Text, Other };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  QString text;

  static StoredValue ofText(QString t) {
    StoredValue v;
    v.kind = Kind::Text;
    v.text = std::move(t);
    return v;
  }
  static StoredValue ofBool(bool b) {
    StoredValue v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
  }
};

// One live key: its value and where its frame lies in the file.
struct IndexEntry {
  StoredValue value;
  qint64 offset = 0;
  std::uint32_t length = 0;
};

}  // namespace tarnek::kvs
