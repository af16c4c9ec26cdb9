/*
 * Reduces the verifier's Result answers to plain yes or no for callers. Both coroutines work on
 * their own reference to the verifier, so it outlives a suspended call even if the service is
 * destroyed meanwhile.
 */
#include "core/platform/biometric_service.h"

#include "core/utils/logger.h"

namespace tarnek {

BiometricService::BiometricService(std::shared_ptr<UserVerifier> verifier)
    : verifier_(verifier ? std::move(verifier) : std::shared_ptr<UserVerifier>(makePlatformUserVerifier())) {}

QCoro::Task<bool> BiometricService::canUseBiometrics() {
  std::shared_ptr<UserVerifier> verifier = verifier_;
  Result<bool> supported = co_await verifier->isDeviceSupported();
  if (!supported.valueOr(false)) co_return false;
  Result<bool> canCheck = co_await verifier->canCheckBiometrics();
  if (!canCheck.valueOr(false)) co_return false;
  Result<QList<BiometricKind>> kinds = co_await verifier->availableBiometrics();
  // The kinds are read only after success is confirmed; a failed query and an empty list both
  // answer false.
  co_return kinds.isSuccess() && !kinds.value().isEmpty();
}

QCoro::Task<bool> BiometricService::authenticate(QString reason) {
  std::shared_ptr<UserVerifier> verifier = verifier_;
  VerificationOptions options;
  options.useErrorDialogs = false;
  options.stickyAuth = true;
  options.sensitiveTransaction = true;
  options.biometricOnly = false;
  Result<bool> verified = co_await verifier->authenticate(std::move(reason), options);
  // Only a Failure is logged; a verification that completes with false returns below without a log
  // entry.
  if (verified.isFailure()) {
    Logger::info(QStringLiteral("User verification failed: %1").arg(verified.error().toString()));
    co_return false;
  }
  co_return verified.value();
}

}  // namespace tarnek
