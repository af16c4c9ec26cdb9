/*
 * Decides what the root screen shows and which background actions follow the first frame and a
 * resume. Each setter stores one input and calls updateGate(), the single place where gate_
 * changes and gateChanged is emitted. Frame and lifecycle events go through start(), which queues
 * an action and returns at once.
 */
#include "app/tarnek_vpn_app.h"

#include "core/async/tasks.h"
#include "core/config/app_config.h"

namespace tarnek::app {

namespace {
// Holds the callable in the coroutine frame, so a lambda's captures outlive its suspensions.
QCoro::Task<void> invoke(std::function<QCoro::Task<void>()> action) { co_await action(); }
}  // namespace

TarnekVpnApp::Gate computeRootGate(const std::optional<UpdateInfo>& update, bool forcedUpdateBypassed,
                                   bool biometricLocked) {
  using Gate = TarnekVpnApp::Gate;
  // A bypassed forced update falls through to the lock check, so forced, bypassed and locked
  // together give BiometricLock.
  if (update && update->forced && !forcedUpdateBypassed) return Gate::ForcedUpdate;
  if (biometricLocked) return Gate::BiometricLock;
  return Gate::Routed;
}

TarnekVpnApp::TarnekVpnApp(Scheduler& scheduler, TarnekVpnAppActions actions, QObject* parent)
    : QObject(parent), scheduler_(scheduler), actions_(std::move(actions)) {}

QString TarnekVpnApp::title() const { return config::applicationTitle(); }

void TarnekVpnApp::setPendingUpdate(std::optional<UpdateInfo> update) {
  update_ = std::move(update);
  updateGate();
}

void TarnekVpnApp::setForcedUpdateBypassed(bool bypassed) {
  bypassed_ = bypassed;
  updateGate();
}

void TarnekVpnApp::setBiometricLocked(bool locked) {
  locked_ = locked;
  updateGate();
}

void TarnekVpnApp::updateGate() {
  const Gate next = computeRootGate(update_, bypassed_, locked_);
  // Inputs can change without a signal: locking while ForcedUpdate is on show leaves the gate as
  // it is, and a later bypass moves it to BiometricLock.
  if (next == gate_) return;
  gate_ = next;
  emit gateChanged();
}

// Actions run on a later turn of the event loop (these calls come from signal handlers), in the
// order they were started, and nobody waits for them.
void TarnekVpnApp::start(const std::function<QCoro::Task<void>()>& action) {
  if (!action) return;
  postToLoop([action] { fireAndForget(invoke(action)); });
}

void TarnekVpnApp::onFirstFrame() {
  if (firstFrameSeen_) return;
  firstFrameSeen_ = true;
  start(actions_.recordAppInstalled);
  start(actions_.resendFunnelSteps);
}

void TarnekVpnApp::onLifecycleChanged(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::Paused:
      pausedAt_ = scheduler_.nowUtc();
      return;
    case AppLifecycleState::Resumed: {
      start(actions_.refreshConnectionStatus);
      start(actions_.resendFunnelSteps);
      if (!pausedAt_) return;
      // Taking the value out makes each pause count once, so a second resume without a new pause
      // cannot ask for the lock. A pause of exactly 30000 ms does ask; 29999 ms does not.
      const QDateTime pausedAt = *std::exchange(pausedAt_, std::nullopt);
      if (pausedAt.msecsTo(scheduler_.nowUtc()) >= kLockAfterPause.count()) start(actions_.lockIfEnabled);
      return;
    }
    // These states leave pausedAt_ alone, so Paused, Inactive, Resumed is still measured from the
    // pause.
    case AppLifecycleState::Inactive:
    case AppLifecycleState::Hidden:
    case AppLifecycleState::Detached:
      return;
  }
}

}  // namespace tarnek::app
