#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

#include "core/async/broadcast.h"
#include "core/async/scheduler.h"
#include "core/platform/secure_storage.h"
#include "core/tunnel/tunnel_engine_resolver.h"
#include "features/connection/data/connection_records.h"
#include "features/connection/domain/negotiation_cancel.h"

namespace tarnek {

// What the upgrade loop tells its owner. `beforeAttempt` answers whether an attempt may run now
// (false skips it and schedules the next at the same delay); `afterAttempt` follows every attempt
// that ran, also one made obsolete by a stop. `onUpgraded` gets a better profile once it is up.
struct UpgradeHooks {
  std::function<QCoro::Task<void>(ConnectionProfile)> onUpgraded;
  std::function<bool()> beforeAttempt;
  std::function<void()> afterAttempt;
};

// Brings up the best transport that works from the offered profiles, and runs the upgrade loop
// that periodically tries the better ones while a worse one is in use.
class MultiTransportNegotiator {
 public:
  using SupportsProtocol = std::function<bool(VpnProtocol)>;
  using PermissionCheck = std::function<QCoro::Task<bool>()>;

  static constexpr Millis kConnectLimit{12000};
  static constexpr Millis kCooldown{30000};
  static constexpr Millis kTeardownPause{400};
  static constexpr Millis kFirstBackoff{900000};
  static constexpr Millis kMaxBackoff{3600000};

  MultiTransportNegotiator(TunnelEngineResolver& resolver, SecureKeyStorage& keyStorage, Scheduler& scheduler,
                           SupportsProtocol supportsProtocol = {}, PermissionCheck permissionGranted = {});
  ~MultiTransportNegotiator();
  MultiTransportNegotiator(const MultiTransportNegotiator&) = delete;
  MultiTransportNegotiator& operator=(const MultiTransportNegotiator&) = delete;

  // Tries the profiles in priority order. Stops before the next profile once `cancel` answers
  // true, with a Failure of code kSupersededCode.
  QCoro::Task<Result<ConnectionProfile>> negotiate(QVector<ConnectionProfile> profiles, CancelToken cancel = {});
  Broadcast<QString>& negotiationMessages() { return messages_; }
  Broadcast<TransportNegotiationStep>& negotiationSteps() { return steps_; }

  void startUpgradeLoop(QVector<ConnectionProfile> profiles, ConnectionProfile current, UpgradeHooks hooks);
  void stopUpgradeLoop();
  bool upgradePending() const { return upgradeTimer_.active(); }
  QCoro::Task<Result<ConnectionProfile>> tryUpgrade(QVector<ConnectionProfile> profiles, ConnectionProfile current,
                                                    CancelToken cancel = {});

  // protocol + "/" + transport, exactly as the service sent them.
  static QString label(const ConnectionProfile& profile);

 private:
  bool cooling(const QString& label) const;
  QCoro::Task<void> tearDownOther(std::shared_ptr<TunnelEngine> engine);
  // One try with the 12 s limit: Success, the engine's Failure, or nullopt on time-out/exception.
  QCoro::Task<std::optional<Result<void>>> tryProfile(std::shared_ptr<TunnelEngine> engine, ConnectionProfile profile);
  void scheduleUpgrade(QVector<ConnectionProfile> profiles, ConnectionProfile current, UpgradeHooks hooks,
                       std::uint64_t epoch);
  QCoro::Task<void> runUpgradeAttempt(QVector<ConnectionProfile> profiles, ConnectionProfile current,
                                      UpgradeHooks hooks, std::uint64_t epoch);
  QCoro::Task<void> restorePrevious(std::shared_ptr<TunnelEngine> previous, ConnectionProfile current);

  TunnelEngineResolver& resolver_;
  SecureKeyStorage& keyStorage_;
  Scheduler& scheduler_;
  SupportsProtocol supportsProtocol_;
  PermissionCheck permissionGranted_;
  QHash<QString, Millis> blockedAt_;  // label -> monotonic time of its last failure
  Millis backoff_ = kFirstBackoff;
  Broadcast<QString> messages_;
  Broadcast<TransportNegotiationStep> steps_;
  std::shared_ptr<TunnelEngine> activeEngine_;
  TimerHandle upgradeTimer_;
  std::uint64_t upgradeEpoch_ = 0;  // bumped by start and stop
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek
