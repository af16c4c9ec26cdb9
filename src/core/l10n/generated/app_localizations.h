#pragma once

#include <QString>
#include <QStringList>

namespace tarnek {

class KeyValueBox;

// Which language is active. Screen texts are (English, Spanish) pairs; `pick` chooses one.
class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;

  virtual QString languageCode() const = 0;  // "en" or "es"
  virtual bool isSpanish() const = 0;

  QString pick(const QString& english, const QString& spanish) const { return isSpanish() ? spanish : english; }

  static const AppLocalizations& english();
  static const AppLocalizations& spanish();
};

class AppLocalizationsEn final : public AppLocalizations {
 public:
  QString languageCode() const override { return QStringLiteral("en"); }
  bool isSpanish() const override { return false; }
};

class AppLocalizationsEs final : public AppLocalizations {
 public:
  QString languageCode() const override { return QStringLiteral("es"); }
  bool isSpanish() const override { return true; }
};

// Loader of the texts for a locale such as "en", "es_CO" or "es-419".
class AppLocalizationsDelegate {
 public:
  // Supported languages, in the order the application offers them.
  static const QStringList& supportedLanguages();
  // The locale's language code, lower-cased, with deprecated codes replaced ("iw" → "he").
  static QString canonicalLanguage(const QString& locale);

  bool isSupported(const QString& locale) const;
  // The texts for a supported locale; throws std::invalid_argument for any other.
  const AppLocalizations& load(const QString& locale) const;
  bool shouldReload() const { return false; }
};

// Default language of the client.
inline QString defaultLanguage() { return QStringLiteral("es"); }

// Texts for a stored language choice: English for an "en…" locale, Spanish for anything else,
// including nothing stored.
const AppLocalizations& localizationsForLocale(const QString& locale);

// The `locale` value of the settings box; the default when absent or when the box is not open.
QString storedLocale(const KeyValueBox* settings);

}  // namespace tarnek
