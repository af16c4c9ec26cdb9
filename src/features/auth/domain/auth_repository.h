#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

#include "core/utils/result.h"
#include "features/auth/data/auth_dtos.h"

namespace tarnek {

// Sign-in, registration, codes, recovery, restore and sign-out against the service and the
// secure store. Failures of the store come back as Failure values too.
class AuthRepository {
 public:
  virtual ~AuthRepository() = default;

  virtual QCoro::Task<Result<AuthResponse>> login(QString email, QString password, bool rememberMe) = 0;
  virtual QCoro::Task<Result<AuthResponse>> verify2fa(QString code, QString tempToken) = 0;
  // `register` is a C++ keyword.
  virtual QCoro::Task<Result<RegisterResponse>> registerAccount(QString email, QString password,
                                                                std::optional<QString> referralCode) = 0;
  virtual QCoro::Task<Result<QString>> requestEmailCode(QString email) = 0;
  virtual QCoro::Task<Result<AuthResponse>> loginWithEmailCode(QString code, QString email) = 0;
  virtual QCoro::Task<Result<AuthResponse>> loginWithVoucherCode(QString code) = 0;
  virtual QCoro::Task<Result<ForgotPasswordResponse>> forgotPassword(QString email) = 0;
  virtual QCoro::Task<Result<AuthResponse>> refreshToken() = 0;
  virtual QCoro::Task<Result<bool>> restoreSession() = 0;
  virtual QCoro::Task<Result<void>> clearSession() = 0;
  virtual QCoro::Task<Result<void>> logout() = 0;
  virtual QCoro::Task<bool> isBiometricEnabled() = 0;
  virtual QCoro::Task<Result<void>> setBiometricEnabled(bool on) = 0;
  virtual bool isAuthenticated() const = 0;
  virtual std::optional<UserDto> currentUser() const = 0;
};

}  // namespace tarnek
