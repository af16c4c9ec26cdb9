/*
 * Stands in for the account backend so that tests can decide each answer and its timing. A test
 * sets the public result fields and delays, runs the code under test, then reads calls to see what
 * was asked and in which order. The operations do not change one another's state: a login or
 * logout leaves user as it is, so the test sets user itself to appear signed in.
 */
#pragma once

#include <utility>
#include <QStringList>
#include <functional>

#include "core/async/scheduler.h"
#include "features/auth/domain/auth_repository.h"

namespace tarnek::testing {

// Scripted AuthRepository: each operation answers its scripted result, at once when `delay`
// is zero or after `delay` on the scheduler, and logs its call.
class FakeAuthRepository final : public AuthRepository {
 public:
  // The scheduler is held by reference and must outlive this object and any operation still
  // waiting on it.
  explicit FakeAuthRepository(Scheduler& scheduler) : scheduler_(scheduler) {}

  static AuthResponse response(QString email = QStringLiteral("ana@example.com")) {
    return AuthResponse{QStringLiteral("a.b.c"), QStringLiteral("r"), QStringLiteral("Bearer"), 900,
                        UserDto{QStringLiteral("u1"), email, QStringLiteral("user")}};
  }

  // Not used everywhere: restoreSession has its own restoreDelay, while requestEmailCode,
  // forgotPassword, refreshToken and setBiometricEnabled answer at once.
  Millis delay{0};
  Result<AuthResponse> loginResult = Success{response()};
  Result<AuthResponse> verifyResult = Success{response()};
  // Shared by loginWithEmailCode, loginWithVoucherCode and refreshToken, so scripting a failure
  // for one scripts it for all three.
  Result<AuthResponse> codeResult = Success{response()};
  Result<RegisterResponse> registerResult = Success{RegisterResponse{"u1", "ana@example.com", false, "ok"}};
  Result<bool> restoreResult = Success{false};
  Millis restoreDelay{0};
  Result<void> clearResult = Success{};
  Result<void> logoutResult = Success{};
  bool biometricEnabled = false;
  std::optional<UserDto> user;
  QStringList calls;

  QCoro::Task<Result<AuthResponse>> login(QString email, QString, bool remember) override {
    calls << QStringLiteral("login:%1:%2").arg(email).arg(remember);
    co_await wait(delay);
    // The const view makes this a copy, so the scripted result is still intact for the next call.
    // It is read after the wait, so a test can change the answer while the call is pending.
    co_return std::as_const(loginResult);
  }
  QCoro::Task<Result<AuthResponse>> verify2fa(QString code, QString token) override {
    calls << QStringLiteral("verify2fa:%1:%2").arg(code, token);
    co_await wait(delay);
    co_return std::as_const(verifyResult);
  }
  QCoro::Task<Result<RegisterResponse>> registerAccount(QString email, QString, std::optional<QString>) override {
    calls << "register:" + email;
    co_await wait(delay);
    co_return std::as_const(registerResult);
  }
  QCoro::Task<Result<QString>> requestEmailCode(QString email) override {
    calls << "requestEmailCode:" + email;
    co_return Success{QString()};
  }
  QCoro::Task<Result<AuthResponse>> loginWithEmailCode(QString code, QString email) override {
    calls << QStringLiteral("emailCode:%1:%2").arg(code, email);
    co_await wait(delay);
    co_return std::as_const(codeResult);
  }
  QCoro::Task<Result<AuthResponse>> loginWithVoucherCode(QString code) override {
    calls << "voucher:" + code;
    co_await wait(delay);
    co_return std::as_const(codeResult);
  }
  QCoro::Task<Result<ForgotPasswordResponse>> forgotPassword(QString email) override {
    calls << "forgot:" + email;
    co_return Success{ForgotPasswordResponse{"ok"}};
  }
  // Leaves no entry in calls, so a refresh cannot be counted there.
  QCoro::Task<Result<AuthResponse>> refreshToken() override { co_return std::as_const(codeResult); }
  QCoro::Task<Result<bool>> restoreSession() override {
    calls << "restore";
    co_await wait(restoreDelay);
    co_return std::as_const(restoreResult);
  }
  QCoro::Task<Result<void>> clearSession() override {
    calls << "clearSession";
    co_await wait(delay);
    co_return std::as_const(clearResult);
  }
  QCoro::Task<Result<void>> logout() override {
    calls << "logout";
    co_await wait(delay);
    co_return std::as_const(logoutResult);
  }
  QCoro::Task<bool> isBiometricEnabled() override {
    co_await wait(delay);
    co_return std::as_const(biometricEnabled);
  }
  QCoro::Task<Result<void>> setBiometricEnabled(bool on) override {
    // Kept for later isBiometricEnabled calls; one already waiting sees it too, since it reads the
    // flag after its delay.
    biometricEnabled = on;
    co_return Success{};
  }
  bool isAuthenticated() const override { return user.has_value(); }
  std::optional<UserDto> currentUser() const override { return user; }

 private:
  QCoro::Task<void> wait(Millis d) {
    // A zero delay skips the sleep, so the operation finishes without the clock being advanced.
    if (d.count() > 0) co_await scheduler_.sleep(d);
  }
  Scheduler& scheduler_;
};

}  // namespace tarnek::testing
