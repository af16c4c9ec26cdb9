/*
 * Turns Windows Hello requests into coroutines that start a request, sleep on the scheduler
 * between polls so the event loop keeps running, and translate the final state into a Result. The
 * support, availability and biometrics questions all rest on one query, while authenticate shows
 * the prompt. A Failure means that no answer was obtained; an answer other than the expected value
 * is a Success holding false.
 */
#include "core/platform/windows_hello_user_verifier.h"

#ifdef Q_OS_WIN

#include <QGuiApplication>
#include <QWindow>

#include "core/platform/windows/windows_hello.h"

namespace tarnek {

namespace {

constexpr Millis kPollInterval{50};
constexpr Millis kAvailabilityLimit{10000};

AppError helloError(const QString& what) {
  return AppError(QStringLiteral("BIOMETRIC_UNAVAILABLE"), QStringLiteral("Windows Hello: %1").arg(what));
}

}  // namespace

QCoro::Task<Result<bool>> WindowsHelloUserVerifier::available() {
  std::unique_ptr<win::HelloCall> call = win::helloCheckAvailability();
  if (!call) co_return Failure{helloError(QStringLiteral("no se pudo consultar la disponibilidad"))};
  Millis waited{0};
  while (call->poll() == win::HelloCall::State::Pending) {
    // The sleeps are added up, not the clock: 10000 / 50 gives 200 sleeps before this gives up,
    // and the real wait can be longer.
    if (waited >= kAvailabilityLimit) co_return Failure{helloError(QStringLiteral("sin respuesta"))};
    co_await scheduler_.sleep(kPollInterval);
    waited += kPollInterval;
  }
  // The state is final by now, so this second poll just returns it.
  if (call->poll() == win::HelloCall::State::Failed) co_return Failure{helloError(QStringLiteral("la consulta falló"))};
  co_return Success{call->result() == win::kHelloAvailable};
}

QCoro::Task<Result<bool>> WindowsHelloUserVerifier::isDeviceSupported() { return available(); }

QCoro::Task<Result<bool>> WindowsHelloUserVerifier::canCheckBiometrics() { return available(); }

QCoro::Task<Result<QList<BiometricKind>>> WindowsHelloUserVerifier::availableBiometrics() {
  Result<bool> usable = co_await available();
  if (usable.isFailure()) co_return Failure{usable.error()};
  // The query does not say which factor is set up, so a usable Windows Hello is listed as one
  // strong entry. An unusable one gives an empty list, not a failure.
  co_return Success{usable.value() ? QList<BiometricKind>{BiometricKind::strong} : QList<BiometricKind>()};
}

QCoro::Task<Result<bool>> WindowsHelloUserVerifier::authenticate(QString reason, VerificationOptions) {
  void* window = nullptr;
  // Without a focused window the pointer stays null and the prompt is requested without an owner.
  if (QWindow* focus = QGuiApplication::focusWindow()) window = reinterpret_cast<void*>(focus->winId());
  std::unique_ptr<win::HelloCall> call = win::helloRequestVerification(reason.toStdWString(), window);
  if (!call) co_return Failure{helloError(QStringLiteral("no se pudo mostrar la verificación"))};
  // The user takes as long as they need; the prompt itself has a cancel button.
  while (call->poll() == win::HelloCall::State::Pending) co_await scheduler_.sleep(kPollInterval);
  if (call->poll() == win::HelloCall::State::Failed) co_return Failure{helloError(QStringLiteral("la verificación falló"))};
  co_return Success{call->result() == win::kHelloVerified};
}

}  // namespace tarnek

#endif
