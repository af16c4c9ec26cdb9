#pragma once

#include <utility>
#include <QStringList>
#include <stdexcept>

#include "core/platform/user_verifier.h"

namespace tarnek::testing {

// Scriptable user verification: each answer is a Result set by the test; `throwOn` names a
// call that throws instead. `log` lists the calls in order.
class FakeUserVerifier final : public UserVerifier {
 public:
  QCoro::Task<Result<bool>> isDeviceSupported() override {
    record("isDeviceSupported");
    co_return std::as_const(supported);
  }
  QCoro::Task<Result<bool>> canCheckBiometrics() override {
    record("canCheckBiometrics");
    co_return std::as_const(canCheck);
  }
  QCoro::Task<Result<QList<BiometricKind>>> availableBiometrics() override {
    record("availableBiometrics");
    co_return std::as_const(kinds);
  }
  QCoro::Task<Result<bool>> authenticate(QString reason, VerificationOptions options) override {
    record("authenticate");
    lastReason = reason;
    lastOptions = options;
    co_return std::as_const(verified);
  }

  Result<bool> supported = Success{true};
  Result<bool> canCheck = Success{true};
  Result<QList<BiometricKind>> kinds = Success{QList<BiometricKind>{BiometricKind::fingerprint}};
  Result<bool> verified = Success{true};
  QString throwOn;
  QStringList log;
  QString lastReason;
  VerificationOptions lastOptions;

 private:
  void record(const char* call) {
    log << QLatin1String(call);
    if (throwOn == QLatin1String(call)) throw std::runtime_error("verifier broke");
  }
};

}  // namespace tarnek::testing
