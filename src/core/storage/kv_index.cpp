/*
 * Maps text keys to entries through an open-addressing hash table with linear probing. A slot
 * holds a hash and a ref, which is the position in entries_ plus one, with 0 for an empty slot;
 * entries lie densely in entries_ and their key text in the shared array keys_. Lookups walk from
 * the home slot to the first empty one, so take must close the gap it makes. Inserting or taking
 * may move entries, which ends the life of earlier Entry pointers.
 */
#include "core/storage/kv_index.h"

#include <cstring>

namespace tarnek::kvs {

namespace {

constexpr std::size_t kFirstSlots = 16;
constexpr std::size_t kKeyArenaSlack = 4096;  // dead key units tolerated before the arena is rebuilt

std::uint64_t mixIn(std::uint64_t h, std::uint64_t k) {
  h = (h ^ k) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

}  // namespace

std::uint32_t KeyIndex::hashOf(QStringView key) {
  const auto* p = reinterpret_cast<const unsigned char*>(key.utf16());
  std::size_t left = static_cast<std::size_t>(key.size()) * sizeof(char16_t);
  // The length goes into the seed because the tail is padded with zeros: otherwise a key and the
  // same key with trailing NUL characters could hash alike.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ left;
  for (; left >= 8; left -= 8, p += 8) {
    std::uint64_t k;
    std::memcpy(&k, p, 8);
    h = mixIn(h, k);
  }
  if (left > 0) {
    std::uint64_t k = 0;
    std::memcpy(&k, p, left);
    h = mixIn(h, k);
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

void KeyIndex::clear() {
  slots_.clear();
  entries_.clear();
  keys_.clear();
  deadKeyUnits_ = 0;
}

bool KeyIndex::sameKey(const Entry& e, QStringView key) const {
  if (e.keySize != key.size()) return false;
  // Keys are short: compared eight bytes at a time in line rather than through a call.
  const auto* a = reinterpret_cast<const unsigned char*>(keys_.data() + e.keyAt);
  const auto* b = reinterpret_cast<const unsigned char*>(key.utf16());
  std::size_t left = static_cast<std::size_t>(key.size()) * sizeof(char16_t);
  for (; left >= 8; left -= 8, a += 8, b += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (; left > 0; --left) {
    if (*a++ != *b++) return false;
  }
  return true;
}

const KeyIndex::Entry* KeyIndex::find(QStringView key, std::uint32_t hash) const {
  if (slots_.empty()) return nullptr;
  // The slot count is a power of two, so the mask replaces a modulo.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot s = slots_[i];
    if (s.ref == 0) return nullptr;
    if (s.hash == hash) {
      const Entry& e = entries_[s.ref - 1];
      if (sameKey(e, key)) return &e;
    }
  }
}

// With 16 slots the eighth entry still fits (8 * 2 = 16), and the ninth makes the table grow to
// 32. The test comes before the search, so even finding an existing key may grow it.
std::pair<KeyIndex::Entry*, bool> KeyIndex::findOrInsert(QStringView key, std::uint32_t hash) {
  // At most half of the slots are taken, so every probe ends at an empty one.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (;; i = (i + 1) & mask) {
    const Slot s = slots_[i];
    if (s.ref == 0) break;
    if (s.hash == hash) {
      Entry& e = entries_[s.ref - 1];
      if (sameKey(e, key)) return {&e, false};
    }
  }
  Entry& e = entries_.emplace_back();
  e.hash = hash;
  // The size is kept in 16 bits, so a key must not exceed 65535 units.
  e.keySize = static_cast<std::uint16_t>(key.size());
  e.keyAt = static_cast<std::uint32_t>(keys_.size());
  keys_.insert(keys_.end(), key.utf16(), key.utf16() + key.size());
  slots_[i] = Slot{hash, static_cast<std::uint32_t>(entries_.size())};
  return {&e, true};
}

// The ref must be in the table, or the loop would not end.
std::size_t KeyIndex::slotOf(std::uint32_t hash, std::uint32_t ref) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].ref != ref) i = (i + 1) & mask;
  return i;
}

std::optional<IndexEntry> KeyIndex::take(QStringView key, std::uint32_t hash) {
  const Entry* found = find(key, hash);
  if (!found) return std::nullopt;
  const auto ref = static_cast<std::uint32_t>(found - entries_.data()) + 1;
  // Only the value is moved out; offset and length are still read from the entry.
  std::optional<IndexEntry> taken{IndexEntry{std::move(entries_[ref - 1].value), found->offset, found->length}};

  // Backward shift: later slots of the same probe run move up into the hole.
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = slotOf(hash, ref);
  // Just emptying the slot would cut the run, and find would stop too early. Example: slots 3, 4
  // and 5 have homes 3, 3 and 4; removing slot 3 moves both others up one and empties slot 5. Had
  // slot 5 its home at 5, it would stay and slot 4 would be emptied.
  for (std::size_t j = (hole + 1) & mask; slots_[j].ref != 0; j = (j + 1) & mask) {
    const std::size_t home = slots_[j].hash & mask;
    // The slot at j may move to the hole when its home does not lie cyclically in (hole, j].
    const bool stays = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!stays) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = Slot{};

  // The last entry fills the removed one's place.
  deadKeyUnits_ += entries_[ref - 1].keySize;
  const auto last = static_cast<std::uint32_t>(entries_.size());
  if (ref != last) {
    // The slot is looked up by its old ref before the entry moves and takes the new one.
    slots_[slotOf(entries_[last - 1].hash, last)].ref = ref;
    entries_[ref - 1] = std::move(entries_[last - 1]);
  }
  entries_.pop_back();
  // With 5000 dead units, an array of 9000 is rebuilt and one of 12000 is not, which keeps the
  // copying rare.
  if (deadKeyUnits_ > kKeyArenaSlack && deadKeyUnits_ * 2 > keys_.size()) compactKeys();
  return taken;
}

void KeyIndex::grow() {
  const std::size_t count = slots_.empty() ? kFirstSlots : slots_.size() * 2;
  slots_.assign(count, Slot{});
  const std::size_t mask = count - 1;
  // Entries are unique and keep their hash, so no key is compared or hashed again.
  for (std::size_t n = 0; n < entries_.size(); ++n) {
    std::size_t i = entries_[n].hash & mask;
    while (slots_[i].ref != 0) i = (i + 1) & mask;
    slots_[i] = Slot{entries_[n].hash, static_cast<std::uint32_t>(n + 1)};
  }
}

void KeyIndex::compactKeys() {
  std::vector<char16_t> packed;
  packed.reserve(keys_.size() - deadKeyUnits_);
  for (auto& e : entries_) {
    const auto at = static_cast<std::uint32_t>(packed.size());
    // The old keyAt is needed for this copy, so it is replaced only afterwards.
    packed.insert(packed.end(), keys_.begin() + e.keyAt, keys_.begin() + e.keyAt + e.keySize);
    e.keyAt = at;
  }
  keys_ = std::move(packed);
  deadKeyUnits_ = 0;
}

QStringList KeyIndex::keys() const {
  QStringList out;
  out.reserve(size());
  for (const auto& e : entries_) out.append(keyOf(e).toString());
  return out;
}

// An absent key gives a default entry; find tells the two cases apart.
IndexEntry KeyIndex::value(const QString& key) const {
  const Entry* e = find(key);
  return e ? e->toIndexEntry() : IndexEntry{};
}

}  // namespace tarnek::kvs
