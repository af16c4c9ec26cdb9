#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/storage/kv_value.h"

namespace tarnek::kvs {

// The live text keys of a box: an open-addressing table (linear probing, backward-shift removal)
// of hash + entry number over a dense array of entries, with every key's UTF-16 in one arena. A
// lookup touches the slot, the entry and its key bytes, and builds no string.
class KeyIndex {
 public:
  struct alignas(64) Entry {
    std::uint32_t hash = 0;
    std::uint16_t keySize = 0;    // UTF-16 units
    std::uint16_t valueAt = 0;    // while loading: the value's tag byte within its frame
    std::uint32_t keyAt = 0;      // first unit in the key arena
    std::uint32_t length = 0;     // frame length
    qint64 offset = 0;            // frame offset in the file
    StoredValue value;

    IndexEntry toIndexEntry() const { return IndexEntry{value, offset, length}; }
    void assign(IndexEntry e) {
      value = std::move(e.value);
      offset = e.offset;
      length = e.length;
    }
  };

  static std::uint32_t hashOf(QStringView key);

  qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }
  void clear();

  const Entry* find(QStringView key) const { return find(key, hashOf(key)); }
  const Entry* find(QStringView key, std::uint32_t hash) const;
  Entry* find(QStringView key) { return const_cast<Entry*>(std::as_const(*this).find(key)); }
  bool contains(QStringView key) const { return find(key) != nullptr; }
  // The entry of `key`, added empty when absent (second: whether it was added). The pointer lives
  // until the next change of the index.
  std::pair<Entry*, bool> findOrInsert(QStringView key) { return findOrInsert(key, hashOf(key)); }
  std::pair<Entry*, bool> findOrInsert(QStringView key, std::uint32_t hash);
  // Removes `key`, answering what it held.
  std::optional<IndexEntry> take(QStringView key) { return take(key, hashOf(key)); }
  std::optional<IndexEntry> take(QStringView key, std::uint32_t hash);

  QStringView keyOf(const Entry& e) const {
    return QStringView(keys_.data() + e.keyAt, static_cast<qsizetype>(e.keySize));
  }
  QStringList keys() const;
  // A copy of the entry of `key`, or an empty one.
  IndexEntry value(const QString& key) const;

  std::vector<Entry>& entries() { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t ref = 0;  // entry number + 1; 0 is an empty slot
  };
  bool sameKey(const Entry& e, QStringView key) const;
  std::size_t slotOf(std::uint32_t hash, std::uint32_t ref) const;
  void grow();
  void compactKeys();

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::vector<char16_t> keys_;
  std::size_t deadKeyUnits_ = 0;
};

}  // namespace tarnek::kvs
