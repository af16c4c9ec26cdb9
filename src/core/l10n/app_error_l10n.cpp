/*
 * Turns error and validation codes into user-facing text in English or Spanish. Two static tables
 * map each code to a pair of texts; textOf() has the given AppLocalizations pick one, and param()
 * supplies the numbers for placeholders. An unknown error code falls back to the error's own
 * message, while an unknown validation code gives nullopt and is left out of the field's joined
 * text. A known code whose number is missing gets a fallback text, so no raw placeholder is shown.
 */
#include "core/l10n/app_error_l10n.h"

#include <QHash>
#include <cmath>

#include "core/utils/rounding.h"

namespace tarnek {
namespace {

// Points at string literals, which last as long as the process, so copies are cheap and nothing
// needs freeing. The bytes are read as UTF-8 in textOf().
struct Pair {
  const char* en;
  const char* es;
};

// Codes match exactly, including case. An entry with a placeholder needs its own branch in
// AppErrorL10n::localized(), as ACCOUNT_LOCKED has; without one the user would see "%1".
const QHash<QString, Pair>& errorTable() {
  // Built on the first call and kept until exit, so returned references and iterators stay valid,
  // and no other static object can reach the table before it exists.
  static const QHash<QString, Pair> table{
      {"NETWORK_ERROR", {"Connection problem. Check your internet.", "Error de conexión. Verifica tu internet."}},
      {"UNAUTHORIZED", {"Your session expired. Please sign in again.", "Sesión expirada. Inicia sesión de nuevo."}},
      {"FORBIDDEN", {"Access denied.", "Acceso denegado."}},
      {"NOT_FOUND",
       {"We couldn't find that. It may no longer exist.", "No encontramos lo que buscabas. Puede que ya no exista."}},
      {"SESSION_REVOKED",
       {"Your session was revoked or expired. Please sign in again.",
        "Tu sesión fue revocada o expiró. Vuelve a iniciar sesión."}},
      {"CONNECTION_ENDED",
       {"The connection was closed on the server. Press Connect to get back in.",
        "La conexión se cerró en el servidor. Pulsa Conectar para volver a entrar."}},
      {"REPLACED_BY_OWN_DEVICE",
       {"You connected another device and your plan had no free slots. This one had been idle, so it gave up its "
        "slot. Tap Connect to get it back.",
        "Conectaste otro dispositivo y no quedaban plazas en tu plan. Como este llevaba un rato sin usarse, cedió la "
        "suya. Pulsa Conectar para recuperarla."}},
      {"INTERNAL_ERROR", {"Server error. Please try again later.", "Error del servidor. Intenta más tarde."}},
      {"TIMEOUT", {"The connection took too long.", "La conexión tardó demasiado."}},
      {"UPDATE_HASH_MISMATCH",
       {"The download does not match the expected fingerprint and was discarded. Try again; if it keeps happening, "
        "your connection may be tampering with it.",
        "La descarga no coincide con la huella esperada y se ha descartado. Vuelve a intentarlo; si sigue pasando, "
        "puede que tu conexión la esté manipulando."}},
      {"UPDATE_NO_HASH",
       {"This release does not publish a fingerprint, so the download cannot be verified. Try again later.",
        "Esta versión no publica huella, así que la descarga no se puede verificar. Inténtalo más tarde."}},
      {"UNEXPECTED", {"Something went wrong. Please try again.", "Algo salió mal. Inténtalo de nuevo."}},
      {"EMAIL_ALREADY_EXISTS",
       {"An account with this email already exists. Sign in or use another one.",
        "Ya existe una cuenta con ese correo. Inicia sesión o usa otro."}},
      {"INVALID_CREDENTIALS", {"Wrong email or password.", "Correo o contraseña incorrectos."}},
      {"EMAIL_NOT_VERIFIED",
       {"Verify your email before signing in. Check your inbox.",
        "Verifica tu correo antes de entrar. Revisa tu bandeja de entrada."}},
      {"ACCOUNT_SUSPENDED",
       {"Your account is suspended. Write to us if you think this is a mistake.",
        "Tu cuenta está suspendida. Escríbenos si crees que es un error."}},
      {"ACCOUNT_BANNED",
       {"Your account is blocked. Write to us if you think this is a mistake.",
        "Tu cuenta está bloqueada. Escríbenos si crees que es un error."}},
      {"WEAK_PASSWORD",
       {"Your password needs at least 8 characters, with a letter and a number.",
        "La contraseña necesita al menos 8 caracteres, con alguna letra y algún número."}},
      {"RATE_LIMITED",
       {"Too many attempts. Wait a moment and try again.", "Demasiados intentos. Espera un momento y vuelve a probar."}},
      {"ACCOUNT_LOCKED",
       {"Too many failed attempts. Try again in %1 minutes.",
        "Demasiados intentos fallidos. Vuelve a intentarlo en %1 minutos."}},
      {"INVALID_VERIFICATION_TOKEN",
       {"That verification link is invalid or expired. Request a new one.",
        "Ese enlace de verificación no vale o ya caducó. Pide uno nuevo."}},
      {"INVALID_RESET_TOKEN",
       {"That password reset link is invalid or expired. Request a new one.",
        "Ese enlace para cambiar la contraseña no vale o ya caducó. Pide uno nuevo."}},
      {"INVALID_LOGIN_CODE",
       {"That code is invalid or expired. Ask for a new one.", "El código no es válido o ya caducó. Pide uno nuevo."}},
      {"TWO_FACTOR_REQUIRED",
       {"Your two-step verification code is required.", "Hace falta tu código de verificación en dos pasos."}},
      {"INVALID_TWO_FACTOR_CODE",
       {"That two-step verification code is not correct.", "El código de verificación no es correcto."}},
      {"VOUCHER_NOT_FOUND",
       {"We couldn't find that code. Check the spelling.", "No encontramos ese código. Revisa que esté bien escrito."}},
      {"VOUCHER_ALREADY_USED", {"That code has already been used.", "Ese código ya se usó."}},
      {"VOUCHER_NOT_REDEEMED",
       {"We couldn't redeem that code. Try again.", "No pudimos canjear ese código. Inténtalo de nuevo."}},
      {"VOUCHER_EXPIRED", {"That code has expired.", "Ese código ya caducó."}},
      {"VOUCHER_REVOKED",
       {"That code was revoked. Talk to whoever gave it to you.", "Ese código fue anulado. Habla con quien te lo dio."}},
  };
  return table;
}

// Codes here are not found through AppErrorL10n, nor the other way round. TOO_SHORT, TOO_LONG and
// OUT_OF_RANGE carry placeholders and have branches in ValidationDetailL10n::localized();
// TOO_SMALL and TOO_LARGE show no number even when the detail supplies one.
const QHash<QString, Pair>& validationTable() {
  static const QHash<QString, Pair> table{
      {"REQUIRED", {"This can't be empty.", "Falta rellenar esto."}},
      {"INVALID_EMAIL_FORMAT", {"That email doesn't look valid.", "Ese correo no parece válido."}},
      {"TOO_SHORT", {"Needs at least %1 characters.", "Necesita al menos %1 caracteres."}},
      {"TOO_LONG", {"Can't be longer than %1 characters.", "No puede pasar de %1 caracteres."}},
      {"OUT_OF_RANGE", {"Must be between %1 and %2.", "Tiene que estar entre %1 y %2."}},
      {"TOO_SMALL", {"That value is too small.", "El valor es demasiado pequeño."}},
      {"TOO_LARGE", {"That value is too large.", "El valor es demasiado grande."}},
      {"INVALID_LENGTH", {"That length isn't right.", "La longitud no es la correcta."}},
      {"INVALID_VALUE", {"That value isn't allowed.", "Ese valor no vale."}},
      {"MUST_BE_DIFFERENT", {"It has to be different from the previous one.", "Tiene que ser distinto del anterior."}},
      {"MUST_MATCH", {"The two values have to match.", "Los dos valores tienen que coincidir."}},
      {"PASSWORD_NEEDS_LETTER", {"Add at least one letter.", "Añade al menos una letra."}},
      {"PASSWORD_NEEDS_NUMBER", {"Add at least one number.", "Añade al menos un número."}},
      {"PASSWORD_TOO_COMMON",
       {"That password is too common. Pick one that's harder to guess.",
        "Esa contraseña es demasiado común. Elige una menos fácil de adivinar."}},
  };
  return table;
}

// Stands in when a known code lacks the number its text needs. It must stay free of placeholders,
// since it is shown without arg().
const Pair kValidationFallback{"That value isn't allowed.", "Ese valor no vale."};

// Both texts are converted before pick() receives them, so each call pays for two conversions.
QString textOf(const Pair& pair, const AppLocalizations& l10n) {
  return l10n.pick(QString::fromUtf8(pair.en), QString::fromUtf8(pair.es));
}

// A finite param as whole-number text; absent when missing or not a number.
std::optional<QString> param(const QMap<QString, double>& params, const char* name,
                             QString (*whole)(double)) {
  const auto it = params.find(QString::fromLatin1(name));
  // The end test must come first, since an end iterator may not be dereferenced. NaN and
  // infinities count as missing because they have no whole-number form.
  if (it == params.end() || !std::isfinite(*it)) return std::nullopt;
  // The caller chooses how a fraction is handled: truncated() prints 2.9 as "2", while rounded()
  // leaves it to roundHalfAwayFromZero().
  return whole(*it);
}

QString rounded(double v) { return QString::number(roundHalfAwayFromZero(v)); }
// Fraction dropped; printed from the double so values beyond the integer range stay exact text.
QString truncated(double v) { return QString::number(std::trunc(v) + 0.0, 'f', 0); }

}  // namespace

// True does not promise a table text: ACCOUNT_LOCKED without usable minutes still falls back to
// the error's message.
bool AppErrorL10n::hasEntry(const QString& code) { return errorTable().contains(code); }

QString AppErrorL10n::localized(const AppError& error, const AppLocalizations& l10n) {
  const auto it = errorTable().constFind(error.code());
  // The message is returned as it stands, whatever language l10n stands for.
  if (it == errorTable().constEnd()) return error.message();
  // With minutes at 15 the English text ends "Try again in 15 minutes."; with minutes missing or
  // not finite, the error's message replaces the whole sentence.
  if (error.code() == QLatin1String("ACCOUNT_LOCKED")) {
    const auto minutes = param(error.params(), "minutes", &rounded);
    if (!minutes) return error.message();
    return textOf(*it, l10n).arg(*minutes);
  }
  return textOf(*it, l10n);
}

std::optional<QString> ValidationDetailL10n::localized(const ValidationDetail& detail, const AppLocalizations& l10n) {
  // Limits are cut, not rounded: 8.9 shows as "8". A value of -0.4 shows as "0", because
  // truncated() adds 0.0 and so turns negative zero into plain zero.
  const auto min = param(detail.params, "min", &truncated);
  const auto max = param(detail.params, "max", &truncated);
  const auto from = param(detail.params, "from", &truncated);
  const auto to = param(detail.params, "to", &truncated);

  const auto it = validationTable().constFind(detail.code);
  // Nullopt lets the caller tell an unknown code from a known one that merely lacks its number,
  // which gets the fallback sentence below.
  if (it == validationTable().constEnd()) return std::nullopt;
  const QString text = textOf(*it, l10n);
  // A min of 8 gives "Needs at least 8 characters."; the other params are ignored for this code.
  if (detail.code == QLatin1String("TOO_SHORT")) return min ? text.arg(*min) : textOf(kValidationFallback, l10n);
  if (detail.code == QLatin1String("TOO_LONG")) return max ? text.arg(*max) : textOf(kValidationFallback, l10n);
  if (detail.code == QLatin1String("OUT_OF_RANGE")) {
    // One bound alone is not enough. The two-argument arg() fills both places in a single pass, so
    // 1 and 10 give "Must be between 1 and 10."
    return from && to ? text.arg(*from, *to) : textOf(kValidationFallback, l10n);
  }
  return text;
}

// Joins the texts for one field in the order of the details, repeats included. TOO_SHORT with min
// 8 followed by PASSWORD_NEEDS_NUMBER reads "Needs at least 8 characters. Add at least one
// number."
std::optional<QString> ValidacionesPorCampo::paraCampo(const QVector<ValidationDetail>& details, const QString& field,
                                                       const AppLocalizations& l10n) {
  QStringList texts;
  for (const auto& detail : details) {
    if (detail.field != field) continue;
    if (auto text = ValidationDetailL10n::localized(detail, l10n)) texts.append(*text);
  }
  // Nullopt also covers a field whose details all have unknown codes, so it does not mean that the
  // field has no details.
  if (texts.isEmpty()) return std::nullopt;
  return texts.join(QLatin1Char(' '));
}

}  // namespace tarnek
