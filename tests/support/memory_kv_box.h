/*
 * Keeps a key-value box in a QMap of QVariant, where text and booleans share one key space and the
 * stored variant's type decides which getter sees an entry. The public `open` flag is checked
 * first: the typed getters throw when it is false, the changing calls return a Failure, and the
 * key queries answer as if the box were empty. Tests may set `values` and `open` directly, which
 * leaves `writes` alone.
 */
#pragma once

#include <QMap>
#include <QVariant>

#include "core/storage/key_value_box.h"

namespace tarnek::testing {

// In-memory box for tests of the box's users; `open` = false makes it behave as a closed box.
class MemoryKeyValueBox final : public KeyValueBox {
 public:
  explicit MemoryKeyValueBox(QString name = QStringLiteral("settings"), BoxValueType type = BoxValueType::Text)
      : name_(std::move(name)), type_(type) {}

  QString name() const override { return name_; }
  // Reported but not enforced: putText() and putBool() store either kind whatever this says.
  BoxValueType valueType() const override { return type_; }
  bool isOpen() const override { return open; }
  std::optional<QString> getText(const QString& key) const override {
    if (!open) throw boxNotOpenError(name_);
    auto it = values.find(key);
    // A value of the other type reads as absent: after putBool("a", true), getText("a") is nullopt
    // while containsKey("a") is true.
    if (it == values.end() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
  }
  std::optional<bool> getBool(const QString& key) const override {
    if (!open) throw boxNotOpenError(name_);
    auto it = values.find(key);
    if (it == values.end() || it->typeId() != QMetaType::Bool) return std::nullopt;
    return it->toBool();
  }
  bool containsKey(const QString& key) const override { return open && values.contains(key); }
  QStringList keys() const override { return open ? values.keys() : QStringList(); }
  Result<void> putText(const QString& key, const QString& value) override {
    if (!open) return Failure{boxNotOpenError(name_)};
    values.insert(key, value);
    ++writes;
    return Success{};
  }
  Result<void> putBool(const QString& key, bool value) override {
    if (!open) return Failure{boxNotOpenError(name_)};
    values.insert(key, value);
    ++writes;
    return Success{};
  }
  Result<void> putAllText(const std::vector<std::pair<QString, QString>>& entries) override {
    if (!open) return Failure{boxNotOpenError(name_)};
    for (const auto& [k, v] : entries) values.insert(k, v);
    // One batch is one write, whether it holds five pairs or none; a key repeated in it keeps its
    // last value.
    ++writes;
    return Success{};
  }
  Result<void> remove(const QString& key) override {
    if (!open) return Failure{boxNotOpenError(name_)};
    // Removing an absent key succeeds without counting, whereas clear() counts even on an empty
    // map.
    if (values.remove(key) > 0) ++writes;
    return Success{};
  }
  Result<void> clear() override {
    if (!open) return Failure{boxNotOpenError(name_)};
    values.clear();
    ++writes;
    return Success{};
  }

  QMap<QString, QVariant> values;
  bool open = true;
  int writes = 0;

 private:
  QString name_;
  BoxValueType type_;
};

}  // namespace tarnek::testing
