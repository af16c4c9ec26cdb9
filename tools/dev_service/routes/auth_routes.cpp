/*
 * Answers sign-in, token refresh, registration and password-reset requests. Sign-ins by password,
 * second factor, e-mail code or access code end in sessionFor(), as does a refresh, so a client
 * reads the same reply from each. Field complaints are gathered in one list, which lets a single
 * reply report several bad fields. A password sign-in to an account with a second factor takes two
 * requests, joined by a temporary token that login() mints and verify2fa() uses up. Users, tokens,
 * codes and failed-login counts are held by DevState, not here.
 */
#include <cmath>

#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

namespace {

// Both limits are inclusive and count QString units, which are UTF-16, so an emoji outside the
// basic plane counts as two.
constexpr int kPasswordMin = 8;
constexpr int kPasswordMax = 128;

// The reply of every completed sign-in: fresh tokens and the user's record.
json::Json sessionFor(DevState& state, const QString& userId) {
  // Nothing is revoked here. A caller that replaces an older token has to revoke that one itself,
  // as refresh() and verify2fa() do.
  json::Json data = json::Json::object();
  data["access_token"] = state.mintAccessToken(userId).toStdString();
  data["refresh_token"] = state.mintRefreshToken(userId).toStdString();
  data["token_type"] = "Bearer";
  data["expires_in"] = 900;
  // A user without a record gives an empty object here, and the tokens are minted all the same, so
  // callers must settle first that the user exists.
  data["user"] = state.userRecord(userId).value_or(json::Json::object());
  return data;
}

DevResponse accountLocked(qint64 secondsLeft) {
  json::Json params = json::Json::object();
  // Rounded up, so that a lock still running is not shown as 0 minutes: 1 second left gives 1, 61
  // give 2 and 900 give 15.
  params["minutes"] = static_cast<qint64>(std::ceil(static_cast<double>(secondsLeft) / 60.0));
  return DevResponse::error(423, QStringLiteral("ACCOUNT_LOCKED"),
                            QStringLiteral("Demasiados intentos fallidos. Vuelve a intentarlo más tarde."),
                            json::Json{{"params", params}});
}

// Shared by the unknown address and the wrong password in login(), so the two replies read alike.
DevResponse invalidCredentials() {
  return DevResponse::error(401, QStringLiteral("INVALID_CREDENTIALS"), QStringLiteral("Correo o contraseña incorrectos."));
}

// POST /auth/refresh {"refresh_token"}: rotates the refresh token and mints a new access token.
DevResponse refresh(const DevRequest& request, DevState& state) {
  const auto body = request.json();
  // A missing body and a missing member both end in the same REQUIRED complaint.
  const auto sent = body ? json::text(*body, "refresh_token") : std::nullopt;
  if (!sent) return validationFailed(json::Json::array({validationEntry("refresh_token", "REQUIRED")}));
  const auto userId = state.userForRefreshToken(*sent);
  if (!userId) {
    return DevResponse::error(401, QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("El token de sesión no es válido."));
  }
  // The user is looked up before this, since the token leads to nobody once revoked. Each refresh
  // token thus serves for one refresh, and sending it again gets the 401 above.
  state.revokeRefreshToken(*sent);
  return DevResponse::data(sessionFor(state, *userId));
}

// POST /auth/login {"email","password"}: a session, or a temporary token when the account has
// a second factor. Five wrong passwords in a row lock the account for 15 minutes.
DevResponse login(const DevRequest& request, DevState& state) {
  const json::Json body = bodyObject(request);
  json::Json complaints = json::Json::array();
  const auto email = requiredText(body, "email", complaints);
  const auto password = requiredText(body, "password", complaints);
  if (!complaints.empty()) return validationFailed(complaints);

  const auto userId = state.userIdByEmail(*email);
  if (!userId) return invalidCredentials();
  // Tested before the password, so during a lock even the right password is refused and further
  // tries are not counted.
  if (const auto left = state.lockSecondsLeft(*userId)) return accountLocked(*left);
  if (!state.checkPassword(*userId, *password)) {
    // True for the try that sets off the lock. With a limit of five, wrong tries one to four get
    // 401 and the fifth gets 423 with the full lock time.
    if (state.recordFailedLogin(*userId)) return accountLocked(DevState::kLockSeconds);
    return invalidCredentials();
  }
  // Cleared as soon as the password is right, so a sign-in stopped below by an unverified address
  // or a second factor still ends the run of wrong passwords.
  state.clearFailedLogins(*userId);
  const json::Json& user = *state.user(*userId);
  // A missing flag counts as not verified, while a missing two_factor_enabled below counts as
  // switched off.
  if (!json::boolean(user, "email_verified").value_or(false)) {
    return DevResponse::error(403, QStringLiteral("EMAIL_NOT_VERIFIED"),
                              QStringLiteral("Verifica tu correo antes de entrar."));
  }
  if (json::boolean(user, "two_factor_enabled").value_or(false)) {
    json::Json data = json::Json::object();
    data["requires_2fa"] = true;
    // No session tokens go out yet; the temporary token only tells verify2fa() which user has
    // passed the password step.
    data["temp_token"] = state.mintTempToken(*userId).toStdString();
    return DevResponse::data(data);
  }
  return DevResponse::data(sessionFor(state, *userId));
}

// POST /auth/2fa/verify {"temp_token","code"}: completes a password sign-in. A wrong code keeps
// the temporary token for another try.
DevResponse verify2fa(const DevRequest& request, DevState& state) {
  const json::Json body = bodyObject(request);
  json::Json complaints = json::Json::array();
  const auto tempToken = requiredText(body, "temp_token", complaints);
  const auto code = requiredText(body, "code", complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  const auto userId = state.userForTempToken(*tempToken);
  if (!userId) {
    return DevResponse::error(400, QStringLiteral("TEMP_TOKEN_EXPIRED"),
                              QStringLiteral("La verificación caducó. Inicia sesión de nuevo."));
  }
  // A user with no stored two_factor_code matches nothing, so each code sent is refused. Spaces
  // around the typed code are ignored.
  if (json::text(*state.user(*userId), "two_factor_code") != code->trimmed()) {
    return DevResponse::error(400, QStringLiteral("INVALID_TWO_FACTOR_CODE"),
                              QStringLiteral("El código de verificación no es correcto."));
  }
  // Revoked only once the code has matched, so a temporary token gives at most one session.
  state.revokeTempToken(*tempToken);
  return DevResponse::data(sessionFor(state, *userId));
}

// POST /auth/register {"email","password","referral_code"?,…}: a new unverified account, or the
// field complaints in the error's validation list.
DevResponse registerAccount(const DevRequest& request, DevState& state) {
  const json::Json body = bodyObject(request);
  json::Json complaints = json::Json::array();
  const auto email = requiredText(body, "email", complaints);
  // Kept apart from the list, because the choice between 409 and the general validation reply
  // below depends on it.
  bool taken = false;
  if (email) {
    if (!looksLikeEmail(*email)) {
      complaints.push_back(validationEntry("email", "INVALID_EMAIL_FORMAT"));
    } else if (state.userIdByEmail(*email)) {
      complaints.push_back(validationEntry("email", "EMAIL_ALREADY_EXISTS"));
      taken = true;
    }
  }
  if (const auto password = requiredText(body, "password", complaints)) {
    // Length, letter and digit are judged separately, so one password can draw several complaints:
    // "abc" is both TOO_SHORT and PASSWORD_NEEDS_NUMBER.
    if (password->size() < kPasswordMin) {
      complaints.push_back(validationEntry("password", "TOO_SHORT", {{"min", kPasswordMin}}));
    } else if (password->size() > kPasswordMax) {
      complaints.push_back(validationEntry("password", "TOO_LONG", {{"max", kPasswordMax}}));
    }
    // \p{L} takes a letter of any script, while \d below takes only 0 to 9, as Unicode properties
    // are not switched on for it.
    if (!password->contains(QRegularExpression(QStringLiteral("\\p{L}")))) {
      complaints.push_back(validationEntry("password", "PASSWORD_NEEDS_LETTER"));
    }
    if (!password->contains(QRegularExpression(QStringLiteral("\\d")))) {
      complaints.push_back(validationEntry("password", "PASSWORD_NEEDS_NUMBER"));
    }
  }
  std::optional<QString> referrer;
  const auto referral = json::text(body, "referral_code");
  // A blank referral code is treated as not given. One that is filled in but unknown stops the
  // registration.
  if (referral && !referral->trimmed().isEmpty()) {
    referrer = state.userIdByReferralCode(*referral);
    if (!referrer) complaints.push_back(validationEntry("referral_code", "INVALID_VALUE"));
  }
  // A registered address gets its own 409 only as the sole complaint. With a short password as
  // well the list has two entries, and the general validation reply goes out.
  if (taken && complaints.size() == 1) {
    return DevResponse::error(409, QStringLiteral("EMAIL_ALREADY_EXISTS"),
                              QStringLiteral("Ya existe una cuenta con ese correo."), json::Json{{"validation", complaints}});
  }
  if (!complaints.empty()) return validationFailed(complaints);

  // Reached only with an empty list, so both members hold values. The password is read from the
  // body again because the variable above ended with its if block.
  const QString userId = state.addUser(*email, *json::text(body, "password"), referrer);
  json::Json data = json::Json::object();
  data["user_id"] = userId.toStdString();
  // Read back from the new record, so the reply shows the address as it was stored.
  data["email"] = json::text(*state.user(userId), "email")->toStdString();
  data["email_verified"] = false;
  data["message"] = "Cuenta creada. Revisa tu correo para verificarla.";
  return DevResponse::data(data, 201);
}

// Shared check of an e-mail member: REQUIRED or INVALID_EMAIL_FORMAT.
std::optional<QString> emailMember(const json::Json& body, json::Json& complaints) {
  // A missing address has its REQUIRED complaint already, so the format is tested only on a value.
  // No value is returned without a complaint, which lets callers use the result once they find the
  // list empty.
  const auto email = requiredText(body, "email", complaints);
  if (email && !looksLikeEmail(*email)) {
    complaints.push_back(validationEntry("email", "INVALID_EMAIL_FORMAT"));
    return std::nullopt;
  }
  return email;
}

// POST /auth/email-code/request {"email"}: sends a six-digit code to a known address. The reply
// is the same for unknown addresses.
DevResponse requestEmailCode(const DevRequest& request, DevState& state) {
  json::Json complaints = json::Json::array();
  const auto email = emailMember(bodyObject(request), complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  // Only a known address has a code issued, and the reply below does not depend on it.
  if (state.userIdByEmail(*email)) state.issueEmailCode(*email);
  return DevResponse::data({{"message", "Si el correo está registrado, te enviamos un código."}});
}

// POST /auth/email-code/verify {"email","code"}: signs in with the code sent by mail; the
// address counts as verified from then on.
DevResponse verifyEmailCode(const DevRequest& request, DevState& state) {
  const json::Json body = bodyObject(request);
  json::Json complaints = json::Json::array();
  const auto email = emailMember(body, complaints);
  const auto code = requiredText(body, "code", complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  const auto userId = state.userIdByEmail(*email);
  // The user is tested first, so no code is consumed for an unknown address. Field complaints
  // return earlier still, so an incomplete request leaves the issued code usable.
  if (!userId || !state.consumeEmailCode(*email, *code)) {
    return DevResponse::error(400, QStringLiteral("INVALID_LOGIN_CODE"), QStringLiteral("El código no es válido o ya caducó."));
  }
  (*state.user(*userId))["email_verified"] = true;
  return DevResponse::data(sessionFor(state, *userId));
}

// POST /auth/login-with-code {"code"}: signs in with an access code handed out by a seller.
DevResponse loginWithCode(const DevRequest& request, DevState& state) {
  json::Json complaints = json::Json::array();
  const auto code = requiredText(bodyObject(request), "code", complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  const json::Json* entry = state.accessCode(*code);
  const auto userId = entry ? json::text(*entry, "user_id") : std::nullopt;
  // An unknown code, a code without a user and a code whose user is gone share one reply. The last
  // check matters because sessionFor() would mint tokens for a user that does not exist.
  if (!entry || !userId || !state.user(*userId)) {
    return DevResponse::error(404, QStringLiteral("VOUCHER_NOT_FOUND"), QStringLiteral("No encontramos ese código."));
  }
  const QString status = json::text(*entry, "status").value_or(QStringLiteral("active"));
  if (status == QLatin1String("used")) {
    return DevResponse::error(409, QStringLiteral("VOUCHER_ALREADY_USED"), QStringLiteral("Ese código ya se usó."));
  }
  if (status == QLatin1String("expired")) {
    return DevResponse::error(410, QStringLiteral("VOUCHER_EXPIRED"), QStringLiteral("Ese código ya caducó."));
  }
  if (status == QLatin1String("revoked")) {
    return DevResponse::error(410, QStringLiteral("VOUCHER_REVOKED"), QStringLiteral("Ese código fue anulado."));
  }
  // The status is left as it is, so an active code can sign in again.
  return DevResponse::data(sessionFor(state, *userId));
}

// POST /auth/forgot-password {"email"}: records the request; the same reply for every address.
DevResponse forgotPassword(const DevRequest& request, DevState& state) {
  json::Json complaints = json::Json::array();
  const auto email = emailMember(bodyObject(request), complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  // Unknown addresses are recorded too. Trimming and lower case make differently typed forms of an
  // address equal, and repeated requests are each appended.
  state.passwordResetRequests().append(email->trimmed().toLower());
  return DevResponse::data({{"message", "Si el correo está registrado, te enviamos un enlace para cambiar la contraseña."}});
}

}  // namespace

// None of these handlers asks for an access token: what proves the user comes in the request body.
void registerAuthRoutes(DevService& service) {
  service.addRoute("POST", QStringLiteral("/auth/refresh"), &refresh);
  service.addRoute("POST", QStringLiteral("/auth/login"), &login);
  service.addRoute("POST", QStringLiteral("/auth/2fa/verify"), &verify2fa);
  service.addRoute("POST", QStringLiteral("/auth/register"), &registerAccount);
  service.addRoute("POST", QStringLiteral("/auth/email-code/request"), &requestEmailCode);
  service.addRoute("POST", QStringLiteral("/auth/email-code/verify"), &verifyEmailCode);
  service.addRoute("POST", QStringLiteral("/auth/login-with-code"), &loginWithCode);
  service.addRoute("POST", QStringLiteral("/auth/forgot-password"), &forgotPassword);
}

}  // namespace tarnek::dev
