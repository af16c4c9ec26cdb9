#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace tarnek {

// The version rules shared by the update check and the installer update.
struct UpdateGuard {
  // The first three numbers of a version text: cut at the first "+" or "-", split at ".", each
  // piece trimmed and read as a whole decimal number; a piece that is not one (or does not fit in
  // 64 bits) counts 0, a missing one too. Later pieces are ignored.
  static std::array<std::uint64_t, 3> parts(const QString& version);
  // Negative, zero or positive as `a` is older than, equal to or newer than `b`.
  static int compare(const QString& a, const QString& b);
  // True when `current` is older than `candidate`.
  static bool isUpgrade(const QString& current, const QString& candidate) { return compare(current, candidate) < 0; }
  // Both trimmed and lower-cased; false when `expected` is empty.
  static bool hashMatches(const QString& expected, const QString& actual);
};

}  // namespace tarnek
