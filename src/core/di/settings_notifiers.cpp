/*
 * Keeps three user settings as in-memory state backed by a key-value box. Each constructor reads
 * its key once and falls back to a default; each setter writes the box, updates the state and then
 * publishes, in that order, so a listener that reads state() already sees the new value. The
 * notifiers hold a reference to the box, which must outlive them.
 */
#include "core/di/settings_notifiers.h"

#include "core/utils/logger.h"

namespace tarnek {

namespace {
// A failure is logged and not reported to the setter, which carries on as if the write had worked.
void write(KeyValueBox& box, const QString& key, const QString& value) {
  const auto r = box.putText(key, value);
  if (r.isFailure()) Logger::warning(QStringLiteral("settings write failed: ") + r.error().toString());
}
}  // namespace

ThemeModeNotifier::ThemeModeNotifier(KeyValueBox& settings) : settings_(settings) {
  const QString stored = settings_.getText(QStringLiteral("theme_mode")).value_or(QStringLiteral("system"));
  // The match is exact, so unknown text such as "Dark" counts as system.
  state_ = stored == QLatin1String("light") ? ThemeMode::light
           : stored == QLatin1String("dark") ? ThemeMode::dark
                                              : ThemeMode::system;
}

QString ThemeModeNotifier::name(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    case ThemeMode::system: break;
  }
  return QStringLiteral("system");
}

void ThemeModeNotifier::setThemeMode(ThemeMode mode) {
  write(settings_, QStringLiteral("theme_mode"), name(mode));
  state_ = mode;
  changes.publish(mode);
}

LocaleNotifier::LocaleNotifier(KeyValueBox& settings) : settings_(settings) {
  state_ = settings_.getText(QStringLiteral("locale")).value_or(QStringLiteral("es"));
}

void LocaleNotifier::setLocale(const QString& languageCode) {
  write(settings_, QStringLiteral("locale"), languageCode);
  state_ = languageCode;
  changes.publish(languageCode);
}

SelectedRegionNotifier::SelectedRegionNotifier(KeyValueBox& settings) : settings_(settings) {
  const auto stored = settings_.getText(QStringLiteral("selected_region"));
  // A missing key and automatic are different cases: the first gives "us", the second nullopt.
  if (!stored) {
    state_ = QStringLiteral("us");
  } else if (*stored == kAuto) {
    state_ = std::nullopt;
  } else {
    state_ = *stored;
  }
}

void SelectedRegionNotifier::setRegion(std::optional<QString> region) {
  // Absent is stored as the marker, because without a stored value the next construction would
  // choose "us".
  write(settings_, QStringLiteral("selected_region"), region.value_or(kAuto));
  state_ = region;
  changes.publish(region);
}

}  // namespace tarnek
