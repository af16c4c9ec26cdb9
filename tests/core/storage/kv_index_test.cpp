/*
 * Runs KeyIndex through the same steps as a std::map and demands equal answers, so the map acts as
 * the specification for lookup, insertion and removal. A seeded random run covers the mixed case,
 * and expectSame compares both sides in full at intervals and again once the index is emptied. Two
 * smaller tests pin down near-identical keys and the hash, which must depend on the characters and
 * not on the type that holds them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "core/storage/kv_index.h"

using namespace tarnek::kvs;

namespace {

// The index must agree with a plain map after every step.
void expectSame(const KeyIndex& index, const std::map<QString, qint64>& model, const std::string& when) {
  ASSERT_EQ(index.size(), static_cast<qsizetype>(model.size())) << when;
  for (const auto& [k, v] : model) {
    const auto* e = index.find(k);
    ASSERT_NE(e, nullptr) << when << " lost " << k.toStdString();
    EXPECT_EQ(e->offset, v) << when;
    EXPECT_EQ(index.keyOf(*e), k) << when;
  }
  // keys() promises no order here, whereas the map iterates sorted, so the list is sorted before
  // the two are compared.
  QStringList keys = index.keys();
  std::sort(keys.begin(), keys.end());
  QStringList expected;
  for (const auto& [k, v] : model) expected.append(k);
  EXPECT_EQ(keys, expected) << when;
}

}  // namespace

TEST(KvIndex, RandomInsertsAndRemovalsAgreeWithAMap) {
  KeyIndex index;
  std::map<QString, qint64> model;
  std::mt19937 rng(11);
  // Few distinct keys for many steps: long probe runs, removals in the middle of them, swaps of
  // the last entry and rebuilds of the key arena all happen.
  std::uniform_int_distribution<int> pickKey(0, 700);
  std::uniform_int_distribution<int> pickOp(0, 2);
  for (int step = 0; step < 60'000; ++step) {
    // Gives keys such as "k12_ééé": 701 numbers times 0 to 6 accented letters, so at most 4907
    // distinct keys of varying length.
    const QString key = QStringLiteral("k%1_%2").arg(pickKey(rng)).arg(QString(pickKey(rng) % 7, QChar(u'é')));
    // One step in three removes; take must hand back the stored entry, or nothing for an absent
    // key.
    if (pickOp(rng) == 0) {
      const auto taken = index.take(key);
      const auto it = model.find(key);
      ASSERT_EQ(taken.has_value(), it != model.end()) << step;
      if (taken) {
        EXPECT_EQ(taken->offset, it->second) << step;
        model.erase(it);
      }
    } else {
      auto [entry, added] = index.findOrInsert(key);
      ASSERT_EQ(added, model.count(key) == 0) << step;
      entry->offset = step;
      model[key] = step;
    }
    if (step % 5'000 == 0) expectSame(index, model, "step " + std::to_string(step));
  }
  expectSame(index, model, "end");
  // Walks a copy, since erasing from the map being iterated would invalidate the loop's iterator.
  for (const auto& [k, v] : std::map<QString, qint64>(model)) {
    ASSERT_TRUE(index.take(k).has_value());
    model.erase(k);
  }
  expectSame(index, model, "emptied");
  EXPECT_TRUE(index.isEmpty());
  EXPECT_EQ(index.find(QStringLiteral("k1_")), nullptr);
}

TEST(KvIndex, KeysDifferingOnlyInLengthOrOneUnitAreApart) {
  KeyIndex index;
  const QString keys[] = {"", "a", "ab", "abcdefgh", "abcdefgi", "abcdefghi", QString::fromUtf8("añ"), QString::fromUtf8("a\xF0\x9F\x98\x80")};
  for (qsizetype i = 0; i < static_cast<qsizetype>(std::size(keys)); ++i) {
    ASSERT_TRUE(index.findOrInsert(keys[i]).second) << i;
    // Each offset is the key's own position, so two keys sharing one entry would show up as a
    // wrong number below.
    index.find(keys[i])->offset = i;
  }
  for (qsizetype i = 0; i < static_cast<qsizetype>(std::size(keys)); ++i) {
    ASSERT_NE(index.find(keys[i]), nullptr) << i;
    EXPECT_EQ(index.find(keys[i])->offset, i);
  }
  EXPECT_EQ(index.find(QStringLiteral("abcdefg")), nullptr);
  EXPECT_EQ(index.find(QStringLiteral("b")), nullptr);
}

TEST(KvIndex, HashIsTheSameForAKeyHoweverItIsHeld) {
  const QString key = QStringLiteral("embudo_app_instalada");
  const char16_t wide[] = u"embudo_app_instalada";
  EXPECT_EQ(KeyIndex::hashOf(key), KeyIndex::hashOf(QStringView(wide, key.size())));
  EXPECT_NE(KeyIndex::hashOf(key), KeyIndex::hashOf(QStringLiteral("embudo_app_instalado")));
}
