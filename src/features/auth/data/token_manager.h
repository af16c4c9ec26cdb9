#pragma once

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/platform/secure_storage.h"
#include "features/auth/data/auth_dtos.h"

namespace tarnek {

// True while the access token's `exp` lies strictly more than 30 s after `nowUtc`. A token
// without three parts, with a payload that is not a JSON object, or whose `exp` is not a whole
// number within range counts as expired.
bool accessTokenIsValid(const QString& token, const QDateTime& nowUtc);

// Tokens, the stored user, remember-me and the biometric setting in the secure store (plain keys).
// The platform block-store backup answers nothing on the desktop, so its calls are no-ops.
class TokenManager {
 public:
  using Clock = std::function<QDateTime()>;
  explicit TokenManager(SecureStore& store, Clock nowUtc = [] { return QDateTime::currentDateTimeUtc(); })
      : store_(store), now_(std::move(nowUtc)) {}

  // Fails with INTERNAL_ERROR, storing nothing, when either token holds a control character.
  QCoro::Task<Result<void>> saveTokens(QString access, QString refresh);
  QCoro::Task<Result<std::optional<QString>>> getAccessToken();
  QCoro::Task<Result<std::optional<QString>>> getRefreshToken();
  QCoro::Task<Result<void>> saveUser(UserDto user);
  // A record that is not a valid user is deleted and reads as nothing.
  QCoro::Task<Result<std::optional<UserDto>>> getUser();
  QCoro::Task<Result<bool>> hasValidSession();
  // Deletes access_token, refresh_token, current_user, remember_me in this order.
  QCoro::Task<Result<void>> clearAll();
  // Anything but "false" (including nothing) counts as on.
  QCoro::Task<Result<bool>> getRememberMe();
  QCoro::Task<Result<void>> setRememberMe(bool on);
  QCoro::Task<Result<bool>> getBiometricEnabled();
  QCoro::Task<Result<void>> setBiometricEnabled(bool on);
  QCoro::Task<std::optional<QString>> readBackedUpRefreshToken() { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> readBackedUpBiometricEnabled() { co_return std::nullopt; }
  // Deletes every key of the store, then writes biometric_enabled back when it was there.
  QCoro::Task<Result<void>> wipeSession();

  static inline const QString kAccessToken = QStringLiteral("access_token");
  static inline const QString kRefreshToken = QStringLiteral("refresh_token");
  static inline const QString kCurrentUser = QStringLiteral("current_user");
  static inline const QString kRememberMe = QStringLiteral("remember_me");
  static inline const QString kBiometricEnabled = QStringLiteral("biometric_enabled");

 private:
  SecureStore& store_;
  Clock now_;
};

}  // namespace tarnek
