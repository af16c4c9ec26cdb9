#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

#include "core/platform/user_verifier.h"

namespace tarnek {

// User verification as the session lock and the settings switch use it. A platform error
// (a Failure of the verifier) answers false; anything the verifier throws passes on.
class BiometricService {
 public:
  // Without a verifier, the platform's own.
  explicit BiometricService(std::shared_ptr<UserVerifier> verifier = {});

  // Supported, can check biometrics, and at least one biometric kind available, asked in that
  // order; the first no ends the test.
  QCoro::Task<bool> canUseBiometrics();
  // The verification prompt with `reason` as its message; PIN or password accepted.
  QCoro::Task<bool> authenticate(QString reason);

 private:
  std::shared_ptr<UserVerifier> verifier_;
};

}  // namespace tarnek
