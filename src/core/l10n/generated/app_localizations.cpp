/*
 * Turns a locale string into one of two shared language objects. The support check and the loader
 * both reduce the string with `canonicalLanguage`, so they agree on what counts as English or
 * Spanish. `localizationsForLocale` puts a Spanish fallback on top, which is why `storedLocale`
 * can return the saved text unchecked.
 */
#include "core/l10n/generated/app_localizations.h"

#include <QHash>
#include <QRegularExpression>
#include <stdexcept>

#include "core/storage/key_value_box.h"

namespace tarnek {

const AppLocalizations& AppLocalizations::english() {
  // Built on the first call and shared from then on, so callers may keep the reference and needn't
  // free anything.
  static const AppLocalizationsEn instance;
  return instance;
}

const AppLocalizations& AppLocalizations::spanish() {
  static const AppLocalizationsEs instance;
  return instance;
}

const QStringList& AppLocalizationsDelegate::supportedLanguages() {
  static const QStringList languages{QStringLiteral("en"), QStringLiteral("es")};
  return languages;
}

QString AppLocalizationsDelegate::canonicalLanguage(const QString& locale) {
  static const QHash<QString, QString> deprecated{
      {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
      {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
      {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")},
  };
  QString code = locale.trimmed().toLower();
  // Cuts at the first separator: " es_CO " is trimmed and lower-cased to "es_co", then cut at 2 to
  // "es". A string that starts with a separator becomes empty and is therefore unsupported.
  const auto cut = code.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
  if (cut >= 0) code.truncate(cut);
  // The code doubles as the fallback value, so "iw-IL" gives "he" while "fr", which is not in the
  // table, stays "fr".
  return deprecated.value(code, code);
}

bool AppLocalizationsDelegate::isSupported(const QString& locale) const {
  return supportedLanguages().contains(canonicalLanguage(locale));
}

const AppLocalizations& AppLocalizationsDelegate::load(const QString& locale) const {
  const QString code = canonicalLanguage(locale);
  if (code == QLatin1String("en")) return AppLocalizations::english();
  if (code == QLatin1String("es")) return AppLocalizations::spanish();
  throw std::invalid_argument("unsupported locale: " + locale.toStdString());
}

const AppLocalizations& localizationsForLocale(const QString& locale) {
  const AppLocalizationsDelegate delegate;
  // Checking first keeps the exception in `load` from being reached; an empty or unsupported
  // locale gets Spanish instead.
  return delegate.isSupported(locale) ? delegate.load(locale) : AppLocalizations::spanish();
}

QString storedLocale(const KeyValueBox* settings) {
  // The null test must come first, since `isOpen` is called through the pointer.
  if (settings == nullptr || !settings->isOpen()) return defaultLanguage();
  try {
    return settings->getText(QStringLiteral("locale")).value_or(defaultLanguage());
  } catch (const AppError&) {
    // Only an AppError from the read is turned into the default language; an exception of another
    // type still reaches the caller.
    return defaultLanguage();
  }
}

}  // namespace tarnek
