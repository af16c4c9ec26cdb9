#pragma once

#include "core/storage/key_value_box.h"

namespace tarnek {

// Once-per-install flag: a password or second-factor sign-in, a refresh, or a restore with a
// valid token and a known user proved a session here. Survives sign-out.
class InstallSessionFlag {
 public:
  explicit InstallSessionFlag(KeyValueBox& settingsFlags) : box_(settingsFlags) {}

  static inline const QString kKey = QStringLiteral("session_proven_this_install");

  void markProven() {
    if (box_.isOpen()) (void)box_.putBool(kKey, true);
  }
  void clear() {
    if (box_.isOpen()) (void)box_.remove(kKey);
  }
  // A box that is not open counts as proven.
  bool isProven() const { return !box_.isOpen() || box_.getBool(kKey).value_or(false); }

 private:
  KeyValueBox& box_;
};

}  // namespace tarnek
