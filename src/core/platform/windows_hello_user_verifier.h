#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "core/async/scheduler.h"
#include "core/platform/user_verifier.h"

namespace tarnek {

// Windows Hello (face, fingerprint or PIN). The request runs in Windows; this object polls it on
// the event loop, so the window stays responsive while the prompt is shown.
class WindowsHelloUserVerifier final : public UserVerifier {
 public:
  explicit WindowsHelloUserVerifier(Scheduler& scheduler = Scheduler::system()) : scheduler_(scheduler) {}

  QCoro::Task<Result<bool>> isDeviceSupported() override;
  QCoro::Task<Result<bool>> canCheckBiometrics() override;
  QCoro::Task<Result<QList<BiometricKind>>> availableBiometrics() override;
  // Windows decides which factors the prompt offers; the options are for other platforms.
  QCoro::Task<Result<bool>> authenticate(QString reason, VerificationOptions options) override;

 private:
  QCoro::Task<Result<bool>> available();

  Scheduler& scheduler_;
};

}  // namespace tarnek

#endif
