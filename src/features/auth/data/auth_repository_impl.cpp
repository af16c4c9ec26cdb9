/*
 * Carries out sign-in, registration, token refresh, session restore and sign-out by joining the
 * API client, the secure store and a small in-memory state. Each sign-in path posts a body and
 * hands the parsed reply to storeSession, which writes tokens, user and remember-me before it
 * changes that state. restoreSession rebuilds the state from the store: it accepts a still valid
 * access token or goes through refreshToken, and then ends in loadUser. A refresh refused for its
 * credentials clears the session, while other refresh errors leave the stored tokens for a later
 * try.
 */
#include "features/auth/data/auth_repository_impl.h"

namespace tarnek {

namespace {
// Passes the reply through unparsed, so requestEmailCode can accept one that has no message.
json::Json identity(const json::Json& j) { return j; }

// For replies that arrived but lack a needed field. Its code is not one of the credential
// rejections, so it never leads to clearing the session.
AppError incompleteReply() {
  return AppError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Error del servidor. Intenta más tarde."));
}

// Compares against ASCII '0' to '9', so digits of other scripts are dropped too. "123 45-6"
// becomes "123456", and text without digits becomes empty.
QString digitsOnly(const QString& s) {
  QString out;
  for (QChar c : s) {
    if (c >= u'0' && c <= u'9') out += c;
  }
  return out;
}
}  // namespace

AuthRepositoryImpl::AuthRepositoryImpl(ApiClient& api, SecureStore& store, KeyValueBox& settingsFlags,
                                       TokenManager::Clock nowUtc)
    : api_(api), store_(store), sessionFlag_(settingsFlags), tokens_(store, std::move(nowUtc)), installIdentity_(store) {}

// Decides whether a failed refresh ends the session. A code added here makes refreshToken delete
// the stored tokens when it occurs, so transient errors must stay out.
bool AuthRepositoryImpl::isCredentialRejection(const AppError& error) {
  return error.code() == QLatin1String("INVALID_REFRESH_TOKEN") || error.code() == QLatin1String("UNAUTHORIZED");
}

QCoro::Task<Result<void>> AuthRepositoryImpl::storeSession(const AuthResponse& response, QString rememberMe,
                                                           bool markProven) {
  auto saved = co_await tokens_.saveTokens(response.accessToken, response.refreshToken);
  if (saved.isFailure()) co_return saved;
  saved = co_await tokens_.saveUser(response.user);
  if (saved.isFailure()) co_return saved;
  saved = co_await store_.write(TokenManager::kRememberMe, rememberMe);
  if (saved.isFailure()) co_return saved;
  // From here on nothing can fail: the flag and the in-memory state change only after all three
  // writes succeeded, so a storage error leaves isAuthenticated() as it was.
  if (markProven) sessionFlag_.markProven();
  currentUser_ = response.user;
  signedIn_ = true;
  co_return Success{};
}

QCoro::Task<Result<AuthResponse>> AuthRepositoryImpl::login(QString email, QString password, bool rememberMe) {
  // Kept in a member before the request, because verify2fa has no such parameter and reads it when
  // it finishes this sign-in.
  rememberMe_ = rememberMe;
  json::Json body = json::Json::object();
  body["email"] = json::str(email);
  body["password"] = json::str(password);
  auto reply = co_await api_.post(QStringLiteral("/auth/login"), &LoginResponse::fromJson, body);
  if (reply.isFailure()) co_return Failure{reply.error()};
  const LoginResponse& login = reply.value();
  // A pending second factor is reported as a failure with code REQUIRES_2FA. The caller takes
  // temp_token from the details and passes it to verify2fa; nothing is stored yet.
  if (login.requires2fa) {
    json::Json details = json::Json::object();
    details["temp_token"] = login.tempToken ? json::str(*login.tempToken) : json::Json(nullptr);
    co_return Failure{AppError(QStringLiteral("REQUIRES_2FA"), QStringLiteral("2FA requerido"), details)};
  }
  // LoginResponse accepts missing members, so this test is what permits the dereferences below.
  if (!login.accessToken || !login.refreshToken || !login.user) co_return Failure{incompleteReply()};
  AuthResponse response{*login.accessToken, *login.refreshToken, login.tokenType.value_or(QStringLiteral("Bearer")),
                        login.expiresIn.value_or(0), *login.user};
  auto stored = co_await storeSession(response, rememberMe_ ? QStringLiteral("true") : QStringLiteral("false"), true);
  if (stored.isFailure()) co_return Failure{stored.error()};
  co_return Success{response};
}

// Uses the remember-me choice of the last login() call, or true when there was none on this
// object.
QCoro::Task<Result<AuthResponse>> AuthRepositoryImpl::verify2fa(QString code, QString tempToken) {
  json::Json body = json::Json::object();
  body["temp_token"] = json::str(tempToken);
  body["code"] = json::str(code);
  auto reply = co_await api_.post(QStringLiteral("/auth/2fa/verify"), &AuthResponse::fromJson, body);
  if (reply.isFailure()) co_return reply;
  auto stored =
      co_await storeSession(reply.value(), rememberMe_ ? QStringLiteral("true") : QStringLiteral("false"), true);
  if (stored.isFailure()) co_return Failure{stored.error()};
  co_return reply;
}

// Creates no local session: the reply holds no tokens, and storeSession is not called. An absent
// referral code or install hash leaves its key out, while attribution is sent even when it is
// empty.
QCoro::Task<Result<RegisterResponse>> AuthRepositoryImpl::registerAccount(QString email, QString password,
                                                                          std::optional<QString> referralCode) {
  const auto hash = co_await installIdentity_.hash();
  json::Json body = json::Json::object();
  body["email"] = json::str(email);
  body["password"] = json::str(password);
  if (referralCode) body["referral_code"] = json::str(*referralCode);
  if (hash) body["device_fingerprint_hash"] = json::str(*hash);
  json::Json attribution = json::Json::object();
  const auto alta = co_await atribucion_.paraElAlta();
  for (auto it = alta.cbegin(); it != alta.cend(); ++it) attribution[it.key().toStdString()] = json::str(it.value());
  body["attribution"] = attribution;
  co_return co_await api_.post(QStringLiteral("/auth/register"), &RegisterResponse::fromJson, body);
}

QCoro::Task<Result<QString>> AuthRepositoryImpl::requestEmailCode(QString email) {
  json::Json body = json::Json::object();
  // loginWithEmailCode normalizes the address in the same way. Keep the two alike, so that the
  // request and the check name the same account.
  body["email"] = json::str(email.trimmed().toLower());
  auto reply = co_await api_.post(QStringLiteral("/auth/email-code/request"), identity, body);
  if (reply.isFailure()) co_return Failure{reply.error()};
  co_return Success{json::text(reply.value(), "message").value_or(QString())};
}

QCoro::Task<Result<AuthResponse>> AuthRepositoryImpl::codeSignIn(QString path, json::Json body) {
  auto reply = co_await api_.post(path, &AuthResponse::fromJson, body);
  if (reply.isFailure()) co_return reply;
  // Sign-in by code has no remember-me choice, so it is stored as on. It does not mark the install
  // proven; until something else does, restoreSession gives no grace after a failed refresh.
  auto stored = co_await storeSession(reply.value(), QStringLiteral("true"), false);
  if (stored.isFailure()) co_return Failure{stored.error()};
  co_return reply;
}

QCoro::Task<Result<AuthResponse>> AuthRepositoryImpl::loginWithEmailCode(QString code, QString email) {
  json::Json body = json::Json::object();
  body["email"] = json::str(email.trimmed().toLower());
  body["code"] = json::str(digitsOnly(code));
  co_return co_await codeSignIn(QStringLiteral("/auth/email-code/verify"), body);
}

QCoro::Task<Result<AuthResponse>> AuthRepositoryImpl::loginWithVoucherCode(QString code) {
  json::Json body = json::Json::object();
  // Only the ends are trimmed: " ab-12 " becomes "AB-12", with the hyphen kept, unlike the
  // digits-only email code.
  body["code"] = json::str(code.trimmed().toUpper());
  co_return co_await codeSignIn(QStringLiteral("/auth/login-with-code"), body);
}

QCoro::Task<Result<ForgotPasswordResponse>> AuthRepositoryImpl::forgotPassword(QString email) {
  json::Json body = json::Json::object();
  body["email"] = json::str(email);
  co_return co_await api_.post(QStringLiteral("/auth/forgot-password"), &ForgotPasswordResponse::fromJson, body);
}

// Request and storage errors both become nullopt, so callers see only that no user is known. The
// in-memory user is left for loadUser to set.
QCoro::Task<std::optional<UserDto>> AuthRepositoryImpl::fetchUserFromServer() {
  auto user = co_await api_.get(QStringLiteral("/users/me"), &UserDto::fromJson);
  if (user.isFailure()) co_return std::nullopt;
  auto saved = co_await tokens_.saveUser(user.value());
  if (saved.isFailure()) co_return std::nullopt;
  co_return user.value();
}

QCoro::Task<Result<AuthResponse>> AuthRepositoryImpl::refreshToken() {
  auto reply = co_await api_.refreshSession();
  if (reply.isFailure()) {
    if (isCredentialRejection(reply.error())) {
      auto cleared = co_await clearSession();
      if (cleared.isFailure()) co_return Failure{cleared.error()};
    }
    // Returns the original error even after clearing, because restoreSession tests the same code
    // again.
    co_return Failure{reply.error()};
  }
  const auto access = json::text(reply.value(), "access_token");
  const auto refresh = json::text(reply.value(), "refresh_token");
  if (!access || !refresh) co_return Failure{incompleteReply()};
  // Saved before the user lookup, so the new pair is kept even if no user can be found.
  auto saved = co_await tokens_.saveTokens(*access, *refresh);
  if (saved.isFailure()) co_return Failure{saved.error()};
  sessionFlag_.markProven();
  // Looks in memory, then in the store, then on the server. This method does not set currentUser_
  // or signedIn_ on success; restoreSession calls loadUser for that.
  std::optional<UserDto> user = currentUser_;
  if (!user) {
    auto stored = co_await tokens_.getUser();
    if (stored.isFailure()) co_return Failure{stored.error()};
    user = stored.value();
  }
  if (!user) user = co_await fetchUserFromServer();
  if (!user) co_return Failure{incompleteReply()};
  const auto expires = json::truncatedInteger(reply.value(), "expires_in").value_or(900);
  co_return Success{AuthResponse{*access, *refresh,
                                 json::text(reply.value(), "token_type").value_or(QStringLiteral("Bearer")), expires,
                                 *user}};
}

QCoro::Task<Result<bool>> AuthRepositoryImpl::loadUser() {
  auto stored = co_await tokens_.getUser();
  if (stored.isFailure()) co_return Failure{stored.error()};
  std::optional<UserDto> user = stored.value();
  // Reached also when getUser has just deleted a malformed record, which the server copy then
  // replaces. With no user from either source the result is a successful false.
  if (!user) user = co_await fetchUserFromServer();
  currentUser_ = user;
  signedIn_ = user.has_value();
  co_return Success{signedIn_};
}

QCoro::Task<Result<bool>> AuthRepositoryImpl::restoreSession() {
  // The block-store backup is empty on the desktop, so the fresh-install restore does nothing.
  auto remember = co_await tokens_.getRememberMe();
  if (remember.isFailure()) co_return Failure{remember.error()};
  // Clearing also removes remember_me, which then reads as on. The next restore still ends in
  // false, since no tokens are left.
  if (!remember.value()) {
    auto cleared = co_await clearSession();
    if (cleared.isFailure()) co_return Failure{cleared.error()};
    co_return Success{false};
  }
  auto valid = co_await tokens_.hasValidSession();
  if (valid.isFailure()) co_return Failure{valid.error()};
  if (valid.value()) {
    auto loaded = co_await loadUser();
    if (loaded.isFailure()) co_return loaded;
    if (loaded.value()) sessionFlag_.markProven();
    co_return Success{signedIn_};
  }
  auto refresh = co_await tokens_.getRefreshToken();
  if (refresh.isFailure()) co_return Failure{refresh.error()};
  if (!refresh.value()) co_return Success{false};
  auto refreshed = co_await refreshToken();
  if (refreshed.isFailure()) {
    // refreshToken has already cleared the session in this case.
    if (isCredentialRejection(refreshed.error())) co_return Success{false};
    // Gives up for now but deletes nothing, so a later restore can try the refresh token again.
    if (!sessionFlag_.isProven()) co_return Success{false};
    // Offline grace only while the refresh token is still there to try again later.
    auto stillStored = co_await tokens_.getRefreshToken();
    if (stillStored.isFailure()) co_return Failure{stillStored.error()};
    if (!stillStored.value()) co_return Success{false};
  }
  // Reached after a good refresh or under the grace, where the stored user alone is enough to
  // count as signed in.
  auto loaded = co_await loadUser();
  if (loaded.isFailure()) co_return loaded;
  co_return Success{signedIn_};
}

// Removes four named keys and the proven flag, and leaves the biometric setting. Memory is reset
// last, so a storage error keeps the current state.
QCoro::Task<Result<void>> AuthRepositoryImpl::clearSession() {
  auto cleared = co_await tokens_.clearAll();
  if (cleared.isFailure()) co_return cleared;
  sessionFlag_.clear();
  currentUser_.reset();
  signedIn_ = false;
  co_return Success{};
}

// Unlike clearSession, this empties the whole store except the biometric setting and leaves the
// proven flag alone.
QCoro::Task<Result<void>> AuthRepositoryImpl::logout() {
  auto wiped = co_await tokens_.wipeSession();
  if (wiped.isFailure()) co_return wiped;
  currentUser_.reset();
  signedIn_ = false;
  co_return Success{};
}

QCoro::Task<bool> AuthRepositoryImpl::isBiometricEnabled() {
  auto enabled = co_await tokens_.getBiometricEnabled();
  // A storage error reads as off.
  co_return enabled.isSuccess() && enabled.value();
}

QCoro::Task<Result<void>> AuthRepositoryImpl::setBiometricEnabled(bool on) { return tokens_.setBiometricEnabled(on); }

}  // namespace tarnek
