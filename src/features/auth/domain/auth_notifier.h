#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "core/async/broadcast.h"
#include "core/async/scheduler.h"
#include "features/auth/domain/auth_repository.h"
#include "features/auth/domain/auth_state.h"

namespace tarnek {

// Owns the published session state: restore at start, every sign-in, registration, sign-out,
// session expiry and the biometric lock. Storage and requests go through the repository.
class AuthNotifier {
 public:
  // Collaborators besides the repository; absent ones are skipped.
  struct Collaborators {
    std::function<QCoro::Task<bool>()> canUseBiometrics;
    std::function<QCoro::Task<bool>(QString reason)> authenticateBiometrics;
    std::function<QCoro::Task<void>()> resetDeviceIdentity;  // DeviceIdentityManager
    std::function<QCoro::Task<void>()> clearConfigCache;     // ConfigCache::clearAll
    std::function<QCoro::Task<void>()> cierreDeTunel;        // closes the tunnel
  };

  AuthNotifier(AuthRepository& repository, Collaborators collaborators, Scheduler& scheduler = Scheduler::system());
  ~AuthNotifier();
  AuthNotifier(const AuthNotifier&) = delete;
  AuthNotifier& operator=(const AuthNotifier&) = delete;

  // Starts the restore without waiting. Call once, after listeners are attached.
  void start();

  const AuthState& state() const { return *state_; }
  AuthStatePtr statePtr() const { return state_; }
  Broadcast<AuthStatePtr> states;

  QCoro::Task<void> login(QString email, QString password, bool rememberMe);
  QCoro::Task<void> verify2fa(QString code);
  QCoro::Task<void> loginWithEmailCode(QString email, QString code);
  QCoro::Task<void> loginWithVoucherCode(QString code);
  QCoro::Task<Result<RegisterResponse>> registerAccount(QString email, QString password,
                                                        std::optional<QString> referralCode);
  QCoro::Task<std::optional<AppError>> requestEmailCode(QString email);
  QCoro::Task<Result<ForgotPasswordResponse>> forgotPassword(QString email);
  // A store failure ends the sign-out early and leaves the published state as it was.
  QCoro::Task<Result<void>> logout();
  QCoro::Task<Result<void>> handleSessionExpired();
  QCoro::Task<void> lockIfEnabled();
  QCoro::Task<bool> unlockWithBiometrics();

  static inline const QString kUnlockReason = QStringLiteral("Desbloquea TarnekVPN para continuar");
  static constexpr Millis kTunnelCloseLimit{2000};

  // Used by the tunnel-close wiring once the connection manager exists.
  void setCierreDeTunel(std::function<QCoro::Task<void>()> close) { c_.cierreDeTunel = std::move(close); }

 private:
  QCoro::Task<void> checkSession();
  QCoro::Task<void> cerrarTunelSiHay();
  QCoro::Task<void> codeSignIn(QCoro::Task<Result<AuthResponse>> call);
  void publish(AuthState next);
  void publishSignedIn(const AuthResponse& response);

  AuthRepository& repository_;
  Collaborators c_;
  Scheduler& scheduler_;
  AuthStatePtr state_;
  std::shared_ptr<bool> alive_;
};

}  // namespace tarnek
