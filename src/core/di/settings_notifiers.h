#pragma once

#include <QString>
#include <optional>

#include "core/async/broadcast.h"
#include "core/storage/key_value_box.h"
#include "core/theme/app_theme.h"

namespace tarnek {

// The settings kept in the "settings" box. Each write is started at once and the state changes
// at once; a failed write leaves the state changed for this run. Construction reads the box, so a
// box that is not open fails the creation (and the provider stays failed).
class ThemeModeNotifier {
 public:
  explicit ThemeModeNotifier(KeyValueBox& settings);
  ThemeMode state() const { return state_; }
  void setThemeMode(ThemeMode mode);
  static QString name(ThemeMode mode);
  Broadcast<ThemeMode> changes;

 private:
  KeyValueBox& settings_;
  ThemeMode state_;
};

class LocaleNotifier {
 public:
  explicit LocaleNotifier(KeyValueBox& settings);
  // The language code: "es" by default; the stored value is used without any check.
  QString state() const { return state_; }
  void setLocale(const QString& languageCode);
  Broadcast<QString> changes;

 private:
  KeyValueBox& settings_;
  QString state_;
};

// Region key, or absent for automatic.
class SelectedRegionNotifier {
 public:
  static inline const QString kAuto = QStringLiteral("__auto__");
  explicit SelectedRegionNotifier(KeyValueBox& settings);
  std::optional<QString> state() const { return state_; }
  void setRegion(std::optional<QString> region);
  Broadcast<std::optional<QString>> changes;

 private:
  KeyValueBox& settings_;
  std::optional<QString> state_;
};

}  // namespace tarnek
