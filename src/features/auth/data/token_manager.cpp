/*
 * Keeps the session's tokens, user record and two settings as text in the secure store, and judges
 * whether an access token is still usable. The store is the only state, so each getter reads it
 * afresh. Storage errors are passed on as failures, while a missing entry is a normal success with
 * an empty or default value. Clearing comes in two strengths: clearAll removes the session's own
 * keys, and wipeSession empties the store but carries the biometric setting over.
 */
#include "features/auth/data/token_manager.h"

#include <QByteArray>

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/http_types.h"

namespace tarnek {

bool accessTokenIsValid(const QString& token, const QDateTime& nowUtc) {
  const QStringList parts = token.split(u'.');
  if (parts.size() != 3) return false;
  QByteArray payload = parts[1].toLatin1();
  if (parts[1].size() != payload.size()) return false;
  while (payload.size() % 4 != 0) payload.append('=');
  // With the abort flag a character outside the URL-safe alphabet fails the decoding; by default
  // Qt would skip it and decode the rest.
  const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding |
                                                                   QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return false;
  const auto doc = json::parse(*decoded);
  if (!doc || !doc->is_object()) return false;
  const auto exp = json::integer(*doc, "exp");
  if (!exp) return false;
  // Seconds → milliseconds only within QDateTime's range; anything beyond counts as expired.
  constexpr std::int64_t kMaxSeconds = 8'000'000'000'000LL;
  // Must come before the multiplication: at the limit the product is 8,000,000,000,000,000, well
  // inside 64 bits, while an unchecked exp could overflow.
  if (*exp > kMaxSeconds || *exp < -kMaxSeconds) return false;
  const qint64 expMs = *exp * 1000;
  // With the clock at 1,000,000 ms, an exp of 1030 gives 1,030,000, which is not greater than the
  // limit, so the token counts as expired; 1031 passes.
  return expMs > nowUtc.toMSecsSinceEpoch() + 30'000;
}

QCoro::Task<Result<void>> TokenManager::saveTokens(QString access, QString refresh) {
  // Tokens become an Authorization header: one holding a line break or another control
  // character is the service's fault and is never stored.
  if (!http::fitsInHeader(access) || !http::fitsInHeader(refresh)) co_return Failure{ApiClient::unreadableReplyError()};
  // Both tokens were checked before this first write, so a bad refresh token cannot leave a new
  // access token behind.
  auto r = co_await store_.write(kAccessToken, access);
  if (r.isFailure()) co_return r;
  co_return co_await store_.write(kRefreshToken, refresh);
}

QCoro::Task<Result<std::optional<QString>>> TokenManager::getAccessToken() { return store_.read(kAccessToken); }
QCoro::Task<Result<std::optional<QString>>> TokenManager::getRefreshToken() { return store_.read(kRefreshToken); }

QCoro::Task<Result<void>> TokenManager::saveUser(UserDto user) {
  co_return co_await store_.write(kCurrentUser, QString::fromStdString(json::dump(user.toJson())));
}

QCoro::Task<Result<std::optional<UserDto>>> TokenManager::getUser() {
  auto stored = co_await store_.read(kCurrentUser);
  if (stored.isFailure()) co_return Failure{stored.error()};
  if (!stored.value()) co_return Success{std::optional<UserDto>()};
  const auto doc = json::parse(stored.value()->toStdString());
  std::optional<UserDto> user = doc ? UserDto::fromJson(*doc) : std::nullopt;
  // Deleting the bad record makes the next read a plain miss. If the deletion fails, the caller
  // gets that error and not an empty user.
  if (!user) {
    auto removed = co_await store_.remove(kCurrentUser);
    if (removed.isFailure()) co_return Failure{removed.error()};
  }
  co_return Success{user};
}

QCoro::Task<Result<bool>> TokenManager::hasValidSession() {
  auto token = co_await getAccessToken();
  if (token.isFailure()) co_return Failure{token.error()};
  // No token is an ordinary "no session", not an error.
  if (!token.value()) co_return Success{false};
  co_return Success{accessTokenIsValid(*token.value(), now_())};
}

QCoro::Task<Result<void>> TokenManager::clearAll() {
  // Stops at the first error. As remember_me goes last, a stored "false" survives a partial run,
  // and the next restoreSession starts the clearing again.
  for (const QString& key : {kAccessToken, kRefreshToken, kCurrentUser, kRememberMe}) {
    auto r = co_await store_.remove(key);
    if (r.isFailure()) co_return r;
  }
  co_return Success{};
}

QCoro::Task<Result<bool>> TokenManager::getRememberMe() {
  auto v = co_await store_.read(kRememberMe);
  if (v.isFailure()) co_return Failure{v.error()};
  // An empty optional differs from any text, so a missing entry gives true.
  co_return Success{v.value() != QStringLiteral("false")};
}

QCoro::Task<Result<void>> TokenManager::setRememberMe(bool on) {
  co_return co_await store_.write(kRememberMe, on ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<Result<bool>> TokenManager::getBiometricEnabled() {
  auto v = co_await store_.read(kBiometricEnabled);
  if (v.isFailure()) co_return Failure{v.error()};
  // The opposite default to remember-me: a missing entry equals no text and gives false.
  co_return Success{v.value() == QStringLiteral("true")};
}

QCoro::Task<Result<void>> TokenManager::setBiometricEnabled(bool on) {
  co_return co_await store_.write(kBiometricEnabled, on ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<Result<void>> TokenManager::wipeSession() {
  // Read before the wipe, which would delete it; if this read fails, nothing is removed.
  auto biometric = co_await store_.read(kBiometricEnabled);
  if (biometric.isFailure()) co_return Failure{biometric.error()};
  auto wiped = co_await store_.removeAll();
  if (wiped.isFailure()) co_return wiped;
  // Written back as the same text, so an explicit "false" is kept as well.
  if (biometric.value()) co_return co_await store_.write(kBiometricEnabled, *biometric.value());
  co_return Success{};
}

}  // namespace tarnek
