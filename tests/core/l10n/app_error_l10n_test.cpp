/*
 * Checks how error codes and validation details become English or Spanish text, and how the
 * language is chosen. A known error code takes its text from the language's table, and otherwise
 * the error's own message is shown. A validation code outside the table gives no text at all, and
 * the per-field join leaves it out. The last tests cover language codes and the stored locale,
 * where Spanish is the default.
 */
#include <gtest/gtest.h>

#include "core/l10n/app_error_l10n.h"
#include "core/l10n/generated/app_localizations.h"
#include "support/memory_kv_box.h"

namespace tarnek {
namespace {

const AppLocalizations& en = AppLocalizations::english();
const AppLocalizations& es = AppLocalizations::spanish();

// Params default to empty, which suits codes whose text holds no number.
ValidationDetail detail(QString field, QString code, QMap<QString, double> params = {}) {
  return ValidationDetail{std::move(field), std::move(code), std::move(params)};
}

TEST(AppErrorL10nTest, KnownCodesAnswerInTheActiveLanguage) {
  // The own message differs from both expected texts, so the checks below prove that the code
  // chose the text.
  const AppError error(QStringLiteral("NETWORK_ERROR"), QStringLiteral("mensaje propio"));
  EXPECT_EQ(AppErrorL10n::localized(error, en), "Connection problem. Check your internet.");
  EXPECT_EQ(AppErrorL10n::localized(error, es), "Error de conexión. Verifica tu internet.");
  const AppError voucher(QStringLiteral("VOUCHER_REVOKED"), QStringLiteral("x"));
  EXPECT_EQ(AppErrorL10n::localized(voucher, es), "Ese código fue anulado. Habla con quien te lo dio.");
}

// Codes are compared with their case, so "network_error" is as unknown as the empty one. The
// fallback is not translated: both languages show the same message.
TEST(AppErrorL10nTest, UnknownOrDifferentlyCasedCodeFallsBackToTheOwnMessage) {
  for (const char* code : {"SOMETHING_NEW", "network_error", ""}) {
    const AppError error(QString::fromLatin1(code), QStringLiteral("No se pudo abrir la caja."));
    EXPECT_EQ(AppErrorL10n::localized(error, en), "No se pudo abrir la caja.") << code;
    EXPECT_EQ(AppErrorL10n::localized(error, es), "No se pudo abrir la caja.") << code;
  }
}

// Halves go up for these values: 14.5 gives 15 and 0.5 gives 1, where rounding halves to even
// would give 14 and 0.
TEST(AppErrorL10nTest, AccountLockedRoundsMinutesHalfAwayFromZero) {
  struct Case {
    double minutes;
    const char* english;
  } cases[] = {
      {14.5, "Too many failed attempts. Try again in 15 minutes."},
      {14.6, "Too many failed attempts. Try again in 15 minutes."},
      {14.4, "Too many failed attempts. Try again in 14 minutes."},
      {0.5, "Too many failed attempts. Try again in 1 minutes."},
      {30, "Too many failed attempts. Try again in 30 minutes."},
  };
  for (const auto& c : cases) {
    // The minutes travel as a named number in the last argument of the error, apart from its
    // message.
    const AppError error(QStringLiteral("ACCOUNT_LOCKED"), QStringLiteral("Cuenta bloqueada"), std::nullopt, {},
                         {{QStringLiteral("minutes"), c.minutes}});
    EXPECT_EQ(AppErrorL10n::localized(error, en), QString::fromUtf8(c.english)) << c.minutes;
  }
  const AppError spanish(QStringLiteral("ACCOUNT_LOCKED"), QStringLiteral("x"), std::nullopt, {},
                         {{QStringLiteral("minutes"), 14.5}});
  EXPECT_EQ(AppErrorL10n::localized(spanish, es), "Demasiados intentos fallidos. Vuelve a intentarlo en 15 minutos.");
}

// A missing number and NaN are treated alike: the error's own message is shown whole, never the
// table's text with a gap or a meaningless figure in it.
TEST(AppErrorL10nTest, AccountLockedWithoutUsableMinutesGivesTheOwnMessage) {
  const AppError none(QStringLiteral("ACCOUNT_LOCKED"), QStringLiteral("Cuenta bloqueada un rato"));
  EXPECT_EQ(AppErrorL10n::localized(none, en), "Cuenta bloqueada un rato");
  const AppError nan(QStringLiteral("ACCOUNT_LOCKED"), QStringLiteral("Cuenta bloqueada un rato"), std::nullopt, {},
                     {{QStringLiteral("minutes"), std::nan("")}});
  EXPECT_EQ(AppErrorL10n::localized(nan, es), "Cuenta bloqueada un rato");
}

// Truncation goes towards zero, so 8.9 gives 8 and -0.5 gives 0, unlike the minutes of a locked
// account, where 14.6 gives 15. Each code looks for its own params: a "min" does not help
// TOO_LONG, and OUT_OF_RANGE needs both "from" and "to". REQUIRED ignores what it is given.
TEST(ValidationDetailL10nTest, NumericParamsAreTruncatedNotRounded) {
  struct Case {
    const char* code;
    QMap<QString, double> params;
    const char* english;
    const char* spanish;
  } cases[] = {
      {"TOO_SHORT", {{"min", 8.9}}, "Needs at least 8 characters.", "Necesita al menos 8 caracteres."},
      {"TOO_LONG", {{"max", 64.99}}, "Can't be longer than 64 characters.", "No puede pasar de 64 caracteres."},
      {"OUT_OF_RANGE", {{"from", 1.7}, {"to", 10.2}}, "Must be between 1 and 10.", "Tiene que estar entre 1 y 10."},
      {"OUT_OF_RANGE", {{"from", -0.5}, {"to", 3}}, "Must be between 0 and 3.", "Tiene que estar entre 0 y 3."},
      // Without the param the row falls back to the generic text.
      {"TOO_SHORT", {}, "That value isn't allowed.", "Ese valor no vale."},
      {"TOO_LONG", {{"min", 3}}, "That value isn't allowed.", "Ese valor no vale."},
      {"OUT_OF_RANGE", {{"from", 1}}, "That value isn't allowed.", "Ese valor no vale."},
      {"OUT_OF_RANGE", {{"to", 9}}, "That value isn't allowed.", "Ese valor no vale."},
      {"REQUIRED", {{"min", 3}}, "This can't be empty.", "Falta rellenar esto."},
      {"PASSWORD_TOO_COMMON", {}, "That password is too common. Pick one that's harder to guess.",
       "Esa contraseña es demasiado común. Elige una menos fácil de adivinar."},
  };
  for (const auto& c : cases) {
    const auto d = detail(QStringLiteral("f"), QString::fromLatin1(c.code), c.params);
    EXPECT_EQ(ValidationDetailL10n::localized(d, en), QString::fromUtf8(c.english)) << c.code;
    EXPECT_EQ(ValidationDetailL10n::localized(d, es), QString::fromUtf8(c.spanish)) << c.code;
  }
}

// Absent differs from the generic text, which is kept for a known code whose param is missing.
// Case counts here too, so "required" is not REQUIRED.
TEST(ValidationDetailL10nTest, UnknownCodeGivesNoText) {
  EXPECT_FALSE(ValidationDetailL10n::localized(detail("email", "NOT_IN_TABLE"), en).has_value());
  EXPECT_FALSE(ValidationDetailL10n::localized(detail("email", "required"), es).has_value());
}

TEST(ValidacionesPorCampoTest, JoinsTheFieldsTextsInOrderAndDropsUnknownCodes) {
  const QVector<ValidationDetail> details{
      detail("password", "TOO_SHORT", {{"min", 8}}),
      detail("email", "REQUIRED"),
      detail("password", "SOMETHING_ELSE"),
      detail("password", "PASSWORD_NEEDS_NUMBER"),
  };
  // Three of the four details belong to the password. The unknown one between the other two is
  // dropped without leaving a second space, and the rest keep their list order.
  EXPECT_EQ(ValidacionesPorCampo::paraCampo(details, "password", en),
            "Needs at least 8 characters. Add at least one number.");
  EXPECT_EQ(ValidacionesPorCampo::paraCampo(details, "password", es),
            "Necesita al menos 8 caracteres. Añade al menos un número.");
  EXPECT_EQ(ValidacionesPorCampo::paraCampo(details, "email", en), "This can't be empty.");
}

// Nothing is left when a field has only unknown codes, when no detail names the field, or when the
// list is empty. All three give an absent value and not an empty string, so a caller can test for
// it.
TEST(ValidacionesPorCampoTest, NothingLeftGivesAbsent) {
  const QVector<ValidationDetail> details{detail("password", "UNKNOWN"), detail("email", "REQUIRED")};
  EXPECT_FALSE(ValidacionesPorCampo::paraCampo(details, "password", en).has_value());
  EXPECT_FALSE(ValidacionesPorCampo::paraCampo(details, "name", en).has_value());
  EXPECT_FALSE(ValidacionesPorCampo::paraCampo({}, "email", es).has_value());
}

// Only the language part counts, whatever its case and whether a hyphen or an underscore follows
// it. The old codes "iw" and "in" are first replaced by "he" and "id", and Hebrew is then refused
// because it has no texts.
TEST(AppLocalizationsTest, DelegateSupportsEnglishAndSpanishAfterCodeReplacement) {
  const AppLocalizationsDelegate delegate;
  EXPECT_TRUE(delegate.isSupported("en"));
  EXPECT_TRUE(delegate.isSupported("es_CO"));
  EXPECT_TRUE(delegate.isSupported("es-419"));
  EXPECT_TRUE(delegate.isSupported("EN_us"));
  EXPECT_FALSE(delegate.isSupported("fr"));
  EXPECT_FALSE(delegate.isSupported("iw"));
  EXPECT_EQ(AppLocalizationsDelegate::canonicalLanguage("iw_IL"), "he");
  EXPECT_EQ(AppLocalizationsDelegate::canonicalLanguage("in"), "id");
  EXPECT_FALSE(delegate.load("en_GB").isSpanish());
  EXPECT_TRUE(delegate.load("es").isSpanish());
  // Loading an unsupported language throws, so isSupported has to be asked first. This is stricter
  // than localizationsForLocale, which falls back to Spanish.
  EXPECT_THROW(delegate.load("de"), std::invalid_argument);
  EXPECT_FALSE(delegate.shouldReload());
}

TEST(AppLocalizationsTest, StoredLocaleChoosesTheTexts) {
  testing::MemoryKeyValueBox settings;
  EXPECT_EQ(storedLocale(&settings), "es");
  EXPECT_TRUE(localizationsForLocale(storedLocale(&settings)).isSpanish());

  // Fatal on failure, since the English checks that follow depend on this write.
  ASSERT_TRUE(settings.putText("locale", "en").isSuccess());
  const auto& l10n = localizationsForLocale(storedLocale(&settings));
  EXPECT_EQ(l10n.languageCode(), "en");
  EXPECT_EQ(AppErrorL10n::localized(AppError("FORBIDDEN", "x"), l10n), "Access denied.");
  EXPECT_EQ(ValidationDetailL10n::localized(detail("f", "MUST_MATCH"), l10n), "The two values have to match.");

  // A closed box and a null pointer both answer the default, although "en" is still stored, so
  // texts can be chosen before the settings are available.
  settings.open = false;
  EXPECT_EQ(storedLocale(&settings), "es");
  EXPECT_EQ(storedLocale(nullptr), "es");
  EXPECT_TRUE(localizationsForLocale("xx").isSpanish());
}

}  // namespace
}  // namespace tarnek
