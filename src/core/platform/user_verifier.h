#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

#include "core/utils/result.h"

namespace tarnek {

enum class BiometricKind { face, fingerprint, iris, strong, weak };

// How the operating system's verification prompt behaves.
struct VerificationOptions {
  bool useErrorDialogs = false;       // the system's own error dialogs
  bool stickyAuth = true;             // the prompt survives the window losing focus
  bool sensitiveTransaction = true;
  bool biometricOnly = false;         // false: a PIN or password is accepted too
};

// The operating system's user verification (biometrics or PIN). A Failure is a platform error
// (the service is missing, the prompt could not be shown, ...); callers decide what it means.
class UserVerifier {
 public:
  virtual ~UserVerifier() = default;
  virtual QCoro::Task<Result<bool>> isDeviceSupported() = 0;
  virtual QCoro::Task<Result<bool>> canCheckBiometrics() = 0;
  virtual QCoro::Task<Result<QList<BiometricKind>>> availableBiometrics() = 0;
  // Shows the prompt with `reason` as its message; answers whether the user was verified.
  virtual QCoro::Task<Result<bool>> authenticate(QString reason, VerificationOptions options) = 0;
};

// For platforms without user verification: every question is answered no, honestly.
class UnavailableUserVerifier final : public UserVerifier {
 public:
  QCoro::Task<Result<bool>> isDeviceSupported() override { co_return Success{false}; }
  QCoro::Task<Result<bool>> canCheckBiometrics() override { co_return Success{false}; }
  QCoro::Task<Result<QList<BiometricKind>>> availableBiometrics() override {
    co_return Success{QList<BiometricKind>()};
  }
  QCoro::Task<Result<bool>> authenticate(QString, VerificationOptions) override { co_return Success{false}; }
};

// Windows Hello on Windows; UnavailableUserVerifier elsewhere.
std::unique_ptr<UserVerifier> makePlatformUserVerifier();

}  // namespace tarnek
