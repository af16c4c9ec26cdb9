/*
 * Turns JSON replies about accounts and sign-in into plain records, writes the records back to
 * JSON, and renders them as text with the tokens masked. Each reader gathers its fields first and
 * answers nullopt if one is unusable, so a caller gets a whole record or none. Optional members go
 * through small helpers that share one ok flag, which tells an absent value from one of the wrong
 * kind. The user record is nested in two of the replies and is also stored as text by
 * TokenManager, so its toJson and fromJson must stay inverse to each other.
 */
#include "features/auth/data/auth_dtos.h"

#include <QHash>

#include "core/json/json.h"

namespace tarnek {

namespace {
using json::Json;

const QString kRedacted = QStringLiteral("<redacted>");

// A present, non-null member that is not a number fails the read; absent or null gives fallback.
std::optional<std::int64_t> wholeOr(const Json& j, const char* key, std::int64_t fallback, bool& ok) {
  const Json* m = json::member(j, key);
  if (!m || m->is_null()) return fallback;
  auto v = json::asTruncatedInteger(*m);
  // A wrong kind gives nullopt instead of the fallback, so the text "5" fails the read and does
  // not pass as 0.
  if (!v) ok = false;
  return v;
}

// Absent and null both read as false and leave ok alone. The number 1 or the text "true" is not a
// boolean and clears ok, which makes the caller drop the whole record.
bool boolOr(const Json& j, const char* key, bool& ok) {
  const Json* m = json::member(j, key);
  if (!m || m->is_null()) return false;
  if (!m->is_boolean()) {
    ok = false;
    return false;
  }
  return m->get<bool>();
}

// The nullopt result alone is ambiguous, absent or wrong kind. Only ok separates the two, so
// callers must test it before they hand out the record.
std::optional<QString> optionalText(const Json& j, const char* key, bool& ok) {
  const Json* m = json::member(j, key);
  if (!m || m->is_null()) return std::nullopt;
  if (!m->is_string()) {
    ok = false;
    return std::nullopt;
  }
  return json::asText(*m);
}

Json textOrNull(const std::optional<QString>& v) { return v ? json::str(*v) : Json(nullptr); }
QString showOptional(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
// Shows whether a token was there without printing it.
QString redactOptional(const std::optional<QString>& v) { return v ? kRedacted : QStringLiteral("null"); }
QString showBool(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

std::optional<UserDto> UserDto::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto id = json::text(j, "id");
  auto email = json::text(j, "email");
  auto role = json::text(j, "role");
  if (!id || !email || !role) return std::nullopt;
  bool ok = true;
  UserDto u;
  u.id = *id;
  u.email = *email;
  u.role = *role;
  u.twoFactorEnabled = boolOr(j, "two_factor_enabled", ok);
  u.emailVerified = boolOr(j, "email_verified", ok);
  u.referralCode = optionalText(j, "referral_code", ok);
  auto referrals = wholeOr(j, "referrals_converted", 0, ok);
  // The helpers only ever clear ok, so this one test covers the optional reads above. Testing
  // referrals as well guards the dereference that follows.
  if (!ok || !referrals) return std::nullopt;
  u.referralsConverted = *referrals;
  return u;
}

// An ordered_json object keeps insertion order, so the order of these assignments is the order of
// keys in the output.
Json UserDto::toJson() const {
  Json j = Json::object();
  j["id"] = json::str(id);
  j["email"] = json::str(email);
  j["role"] = json::str(role);
  j["two_factor_enabled"] = twoFactorEnabled;
  j["email_verified"] = emailVerified;
  // Written as null, not left out; fromJson turns null back into no value.
  j["referral_code"] = textOrNull(referralCode);
  j["referrals_converted"] = referralsConverted;
  return j;
}

QString UserDto::toString() const {
  // One arg() call with all the values fills the markers in a single pass, so a "%2" inside an
  // email stays plain text. Chained arg() calls would replace it.
  return QStringLiteral(
             "UserDto(id: %1, email: %2, role: %3, twoFactorEnabled: %4, emailVerified: %5, referralCode: %6, "
             "referralsConverted: %7)")
      .arg(id, email, role, showBool(twoFactorEnabled), showBool(emailVerified), showOptional(referralCode),
           QString::number(referralsConverted));
}

std::optional<AuthResponse> AuthResponse::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto access = json::text(j, "access_token");
  auto refresh = json::text(j, "refresh_token");
  auto type = json::text(j, "token_type");
  auto expires = json::truncatedInteger(j, "expires_in");
  const Json* userJson = json::object(j, "user");
  if (!access || !refresh || !type || !expires || !userJson) return std::nullopt;
  auto user = UserDto::fromJson(*userJson);
  if (!user) return std::nullopt;
  // Values go in by member order. The first three are all QString, so swapping two of them still
  // compiles and mixes up the tokens.
  return AuthResponse{*access, *refresh, *type, *expires, *user};
}

Json AuthResponse::toJson() const {
  Json j = Json::object();
  j["access_token"] = json::str(accessToken);
  j["refresh_token"] = json::str(refreshToken);
  j["token_type"] = json::str(tokenType);
  j["expires_in"] = expiresIn;
  j["user"] = user.toJson();
  return j;
}

QString AuthResponse::toString() const {
  // arg() fills every occurrence of a marker, so the one mask covers both tokens and tokenType is
  // %2.
  return QStringLiteral("AuthResponse(accessToken: %1, refreshToken: %1, tokenType: %2, expiresIn: %3, user: %4)")
      .arg(kRedacted, tokenType, QString::number(expiresIn), user.toString());
}

// No key is required, because a reply that asks for a second factor may carry only requires_2fa
// and temp_token. Even an empty object parses, so login() checks for the tokens and the user
// itself.
std::optional<LoginResponse> LoginResponse::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  bool ok = true;
  LoginResponse r;
  r.requires2fa = boolOr(j, "requires_2fa", ok);
  r.tempToken = optionalText(j, "temp_token", ok);
  r.accessToken = optionalText(j, "access_token", ok);
  r.refreshToken = optionalText(j, "refresh_token", ok);
  r.tokenType = optionalText(j, "token_type", ok);
  // An absent value stays nullopt here, unlike in wholeOr, so that login() can choose its own
  // default.
  if (const Json* e = json::member(j, "expires_in"); e && !e->is_null()) {
    r.expiresIn = json::asTruncatedInteger(*e);
    if (!r.expiresIn) ok = false;
  }
  if (const Json* u = json::member(j, "user"); u && !u->is_null()) {
    r.user = UserDto::fromJson(*u);
    // A user that is present but malformed fails the reply; it is not treated as absent.
    if (!r.user) ok = false;
  }
  if (!ok) return std::nullopt;
  return r;
}

Json LoginResponse::toJson() const {
  Json j = Json::object();
  j["requires_2fa"] = requires2fa;
  j["temp_token"] = textOrNull(tempToken);
  j["access_token"] = textOrNull(accessToken);
  j["refresh_token"] = textOrNull(refreshToken);
  j["token_type"] = textOrNull(tokenType);
  // Both arms are wrapped in Json because the conditional operator needs a common type.
  j["expires_in"] = expiresIn ? Json(*expiresIn) : Json(nullptr);
  j["user"] = user ? user->toJson() : Json(nullptr);
  return j;
}

QString LoginResponse::toString() const {
  return QStringLiteral(
             "LoginResponse(requires2fa: %1, tempToken: %2, accessToken: %3, refreshToken: %4, tokenType: %5, "
             "expiresIn: %6, user: %7)")
      .arg(showBool(requires2fa), redactOptional(tempToken), redactOptional(accessToken),
           redactOptional(refreshToken), showOptional(tokenType),
           expiresIn ? QString::number(*expiresIn) : QStringLiteral("null"),
           user ? user->toString() : QStringLiteral("null"));
}

std::optional<RegisterResponse> RegisterResponse::fromJson(const Json& j) {
  auto userId = json::text(j, "user_id");
  auto email = json::text(j, "email");
  // Required here, while UserDto reads a missing email_verified as false.
  auto verified = json::boolean(j, "email_verified");
  auto message = json::text(j, "message");
  if (!userId || !email || !verified || !message) return std::nullopt;
  return RegisterResponse{*userId, *email, *verified, *message};
}

Json RegisterResponse::toJson() const {
  Json j = Json::object();
  j["user_id"] = json::str(userId);
  j["email"] = json::str(email);
  j["email_verified"] = emailVerified;
  j["message"] = json::str(message);
  return j;
}

QString RegisterResponse::toString() const {
  return QStringLiteral("RegisterResponse(userId: %1, email: %2, emailVerified: %3, message: %4)")
      .arg(userId, email, showBool(emailVerified), message);
}

std::optional<ForgotPasswordResponse> ForgotPasswordResponse::fromJson(const Json& j) {
  auto message = json::text(j, "message");
  if (!message) return std::nullopt;
  return ForgotPasswordResponse{*message};
}

Json ForgotPasswordResponse::toJson() const {
  Json j = Json::object();
  j["message"] = json::str(message);
  return j;
}

QString ForgotPasswordResponse::toString() const {
  return QStringLiteral("ForgotPasswordResponse(message: %1)").arg(message);
}

// Must cover no field that operator== ignores, or equal users could hash differently. A missing
// referral code is hashed as an empty string, and has_value() keeps it apart from a code that is
// really empty.
std::size_t qHash(const UserDto& u, std::size_t seed) {
  return qHashMulti(seed, u.id, u.email, u.role, u.twoFactorEnabled, u.emailVerified, u.referralCode.value_or(QString()),
                    u.referralCode.has_value(), u.referralsConverted);
}

}  // namespace tarnek
