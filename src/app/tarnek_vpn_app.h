#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

#include "core/async/scheduler.h"
#include "core/platform/app_lifecycle.h"
#include "features/update/domain/update_info.h"

namespace tarnek::app {

using tarnek::AppLifecycleState;

// Collaborators of the root screen, resolved when called (read at the moment of the event).
struct TarnekVpnAppActions {
  std::function<QCoro::Task<void>()> refreshConnectionStatus;  // ConnectionManager.refreshStatus
  std::function<QCoro::Task<void>()> resendFunnelSteps;        // Embudo.vaciaPendientes
  std::function<QCoro::Task<void>()> recordAppInstalled;       // Embudo.apunta(appInstalada)
  std::function<QCoro::Task<void>()> lockIfEnabled;            // AuthNotifier.lockIfEnabled
};

// The root screen's logic: the three gates and the pause/resume rules. One instance, created by
// start-up, lives for the whole run.
class TarnekVpnApp final : public QObject {
  Q_OBJECT
  Q_PROPERTY(Gate gate READ gate NOTIFY gateChanged)
  Q_PROPERTY(bool lockShown READ lockShown NOTIFY gateChanged)
  Q_PROPERTY(bool forcedUpdateShown READ forcedUpdateShown NOTIFY gateChanged)
  Q_PROPERTY(QString title READ title CONSTANT)
 public:
  // What the root screen shows above the routed page.
  enum class Gate {
    ForcedUpdate,   // the forced-update screen in place of everything else
    BiometricLock,  // the lock screen in place of the page
    Routed          // the routed page inside the optional-update prompt
  };
  Q_ENUM(Gate)

  // A pause at least this long makes the next resume ask for the lock.
  static constexpr Millis kLockAfterPause{30000};

  TarnekVpnApp(Scheduler& scheduler, TarnekVpnAppActions actions, QObject* parent = nullptr);

  Gate gate() const { return gate_; }
  bool lockShown() const { return gate_ == Gate::BiometricLock; }
  bool forcedUpdateShown() const { return gate_ == Gate::ForcedUpdate; }
  QString title() const;

  // Gate inputs (appUpdateProvider, forcedUpdateBypassProvider, AuthState.biometricLocked).
  void setPendingUpdate(std::optional<UpdateInfo> update);
  const std::optional<UpdateInfo>& pendingUpdate() const { return update_; }
  void setForcedUpdateBypassed(bool bypassed);
  void setBiometricLocked(bool locked);

  // After the first frame: record the install step, then resend pending steps (not waited for).
  void onFirstFrame();
  void onLifecycleChanged(AppLifecycleState state);

  std::optional<QDateTime> pausedAt() const { return pausedAt_; }

 signals:
  void gateChanged();

 private:
  void updateGate();
  void start(const std::function<QCoro::Task<void>()>& action);

  Scheduler& scheduler_;
  TarnekVpnAppActions actions_;
  std::optional<UpdateInfo> update_;
  bool bypassed_ = false;
  bool locked_ = false;
  Gate gate_ = Gate::Routed;
  bool firstFrameSeen_ = false;
  std::optional<QDateTime> pausedAt_;  // UTC
};

// Gate order: a forced update (unless bypassed) beats the lock, the lock beats the page.
TarnekVpnApp::Gate computeRootGate(const std::optional<UpdateInfo>& update, bool forcedUpdateBypassed,
                                   bool biometricLocked);

}  // namespace tarnek::app
