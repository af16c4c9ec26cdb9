/*
 * Runs repository calls as coroutines and turns their outcomes into session states for listeners.
 * Sign-in, registration and restore end in publish(), while requesting an e-mail code and password
 * recovery only hand the answer back. A method that touches members after a wait copies alive_
 * first and checks it on resuming, because the notifier may be gone by then. The state can change
 * during a wait too, so the restore and the lock check it again before publishing.
 */
#include "features/auth/domain/auth_notifier.h"

#include "core/async/tasks.h"
#include "core/utils/logger.h"

namespace tarnek {

namespace {
const QString kRequires2fa = QStringLiteral("REQUIRES_2FA");

// Yields nothing when the details are absent, are not an object or hold no string under the key,
// so a malformed answer cannot raise a JSON exception here.
std::optional<QString> tempTokenFrom(const AppError& error) {
  const auto& details = error.details();
  if (!details || !details->is_object()) return std::nullopt;
  auto it = details->find("temp_token");
  if (it == details->end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}
}  // namespace

AuthNotifier::AuthNotifier(AuthRepository& repository, Collaborators collaborators, Scheduler& scheduler)
    : repository_(repository),
      c_(std::move(collaborators)),
      scheduler_(scheduler),
      state_(std::make_shared<const AuthState>(AuthState::start())),
      alive_(std::make_shared<bool>(true)) {}

// The flag falls before the broadcast closes, so a coroutine resumed from then on returns without
// touching members. The coroutines' copies of the pointer keep the bool readable after
// destruction.
AuthNotifier::~AuthNotifier() {
  *alive_ = false;
  states.close();
}

void AuthNotifier::start() { fireAndForget(checkSession()); }

// The new state is in place before the broadcast, so a listener calling state() sees what it was
// just sent. A reference from state() may dangle after this; a statePtr() copy keeps its snapshot.
void AuthNotifier::publish(AuthState next) {
  state_ = std::make_shared<const AuthState>(std::move(next));
  states.publish(state_);
}

// Builds a fresh state instead of using copyWith, which drops any error, two-factor token or lock
// left from before.
void AuthNotifier::publishSignedIn(const AuthResponse& response) {
  AuthState s;
  s.status = AuthStatus::authenticated;
  s.user = response.user;
  publish(std::move(s));
}

QCoro::Task<void> AuthNotifier::checkSession() {
  auto alive = alive_;
  auto restored = co_await repository_.restoreSession();
  if (!*alive) co_return;
  // Only the restore's own outcome may leave `initial`: an expiry meanwhile already signed out.
  if (state_->status != AuthStatus::initial) co_return;
  if (restored.isFailure()) {
    Logger::debug(QStringLiteral("No se pudo restaurar la sesión: ") + restored.error().toString());
    publish(AuthState::signedOut());
    co_return;
  }
  if (!restored.value()) {
    publish(AuthState::signedOut());
    co_return;
  }
  const bool preference = co_await repository_.isBiometricEnabled();
  if (!*alive) co_return;
  bool usable = false;
  if (preference && c_.canUseBiometrics) {
    usable = co_await c_.canUseBiometrics();
    if (!*alive) co_return;
  }
  // The waits above gave an expiry another chance to sign out, and publishing now would undo it.
  if (state_->status != AuthStatus::initial) co_return;
  AuthState s;
  s.status = AuthStatus::authenticated;
  s.user = repository_.currentUser();
  // With the preference on but biometrics unusable this is true && false, an unlocked session. The
  // lock travels in the same state as the sign-in, so listeners see no unlocked moment in between.
  s.biometricLocked = preference && usable;
  publish(std::move(s));
}

QCoro::Task<void> AuthNotifier::login(QString email, QString password, bool rememberMe) {
  auto alive = alive_;
  publish(state_->copyWith({.status = AuthStatus::loading, .requires2fa = false}));
  auto result = co_await repository_.login(email, password, rememberMe);
  if (!*alive) co_return;
  if (result.isSuccess()) {
    publishSignedIn(result.value());
  } else if (result.error().code() == kRequires2fa) {
    // A required second factor is not published as an error: the flag and the token for
    // verify2fa() are set instead.
    publish(state_->copyWith(
        {.status = AuthStatus::unauthenticated, .requires2fa = true, .tempToken = tempTokenFrom(result.error())}));
  } else {
    publish(state_->copyWith({.status = AuthStatus::unauthenticated, .error = result.error()}));
  }
}

// Needs the token published by an earlier login(). A rejected code changes only status and error
// in codeSignIn(), so the token and requires2fa survive and another code can be tried.
QCoro::Task<void> AuthNotifier::verify2fa(QString code) {
  if (!state_->tempToken) co_return;
  const QString token = *state_->tempToken;
  co_await codeSignIn(repository_.verify2fa(code, token));
}

QCoro::Task<void> AuthNotifier::loginWithEmailCode(QString email, QString code) {
  co_await codeSignIn(repository_.loginWithEmailCode(code, email));
}

QCoro::Task<void> AuthNotifier::loginWithVoucherCode(QString code) {
  co_await codeSignIn(repository_.loginWithVoucherCode(code));
}

QCoro::Task<void> AuthNotifier::codeSignIn(QCoro::Task<Result<AuthResponse>> call) {
  auto alive = alive_;
  publish(state_->copyWith({.status = AuthStatus::loading}));
  auto result = co_await std::move(call);
  if (!*alive) co_return;
  if (result.isSuccess()) {
    publishSignedIn(result.value());
  } else {
    publish(state_->copyWith({.status = AuthStatus::unauthenticated, .error = result.error()}));
  }
}

// Ends in unauthenticated on success too, because registering does not sign in. An error goes only
// into the returned result, not into the state.
QCoro::Task<Result<RegisterResponse>> AuthNotifier::registerAccount(QString email, QString password,
                                                                    std::optional<QString> referralCode) {
  auto alive = alive_;
  publish(state_->copyWith({.status = AuthStatus::loading}));
  auto result = co_await repository_.registerAccount(email, password, referralCode);
  if (*alive) publish(state_->copyWith({.status = AuthStatus::unauthenticated}));
  co_return result;
}

QCoro::Task<std::optional<AppError>> AuthNotifier::requestEmailCode(QString email) {
  auto result = co_await repository_.requestEmailCode(email);
  if (result.isFailure()) co_return result.error();
  co_return std::nullopt;
}

QCoro::Task<Result<ForgotPasswordResponse>> AuthNotifier::forgotPassword(QString email) {
  co_return co_await repository_.forgotPassword(email);
}

// Uses no member after the wait and so has no alive check; callers make their own.
QCoro::Task<void> AuthNotifier::cerrarTunelSiHay() {
  if (!c_.cierreDeTunel) co_return;
  try {
    (void)co_await withTimeout(scheduler_, c_.cierreDeTunel(), kTunnelCloseLimit);
  } catch (...) {
    // The sign-out goes on whatever the tunnel did.
  }
}

// The signed-out state comes last, so listeners hear of it once the tunnel, stored session, device
// identity and config cache are dealt with. A failed wipe stops before identity and cache are
// touched.
QCoro::Task<Result<void>> AuthNotifier::logout() {
  auto alive = alive_;
  co_await cerrarTunelSiHay();
  if (!*alive) co_return Success{};
  auto wiped = co_await repository_.logout();
  if (wiped.isFailure()) co_return wiped;
  if (!*alive) co_return Success{};
  if (c_.resetDeviceIdentity) co_await c_.resetDeviceIdentity();
  if (!*alive) co_return Success{};
  if (c_.clearConfigCache) co_await c_.clearConfigCache();
  if (!*alive) co_return Success{};
  publish(AuthState::signedOut());
  co_return Success{};
}

// Unlike logout(), this leaves the device identity and the config cache alone.
QCoro::Task<Result<void>> AuthNotifier::handleSessionExpired() {
  auto alive = alive_;
  if (state_->status == AuthStatus::unauthenticated) co_return Success{};
  co_await cerrarTunelSiHay();
  if (!*alive) co_return Success{};
  auto cleared = co_await repository_.clearSession();
  if (cleared.isFailure()) co_return cleared;
  if (*alive) publish(AuthState::signedOut());
  co_return Success{};
}

QCoro::Task<void> AuthNotifier::lockIfEnabled() {
  auto alive = alive_;
  // Reads state_ afresh on each call, which is what makes the second check after the waits
  // meaningful. It captures this, so call it only while the notifier is alive.
  auto eligible = [this] { return state_->status == AuthStatus::authenticated && !state_->biometricLocked; };
  if (!eligible()) co_return;
  if (!co_await repository_.isBiometricEnabled()) co_return;
  if (!*alive) co_return;
  if (!c_.canUseBiometrics || !co_await c_.canUseBiometrics()) co_return;
  if (!*alive) co_return;
  // A sign-out or an expiry during the waits wins over the lock.
  if (!eligible()) co_return;
  publish(state_->copyWith({.biometricLocked = true}));
}

QCoro::Task<bool> AuthNotifier::unlockWithBiometrics() {
  auto alive = alive_;
  if (!c_.authenticateBiometrics) co_return false;
  const bool passed = co_await c_.authenticateBiometrics(kUnlockReason);
  if (passed && *alive) publish(state_->copyWith({.biometricLocked = false}));
  co_return passed;
}

}  // namespace tarnek
