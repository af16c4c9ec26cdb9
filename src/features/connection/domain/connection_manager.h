#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/async/broadcast.h"
#include "core/async/scheduler.h"
#include "core/platform/secure_storage.h"
#include "core/platform/session_key_ring.h"
#include "core/platform/x25519.h"
#include "core/telemetry/paso_del_embudo.h"
#include "core/tunnel/tunnel_engine_resolver.h"
#include "features/connection/domain/config_cache.h"
#include "features/connection/domain/connection_negotiator.h"
#include "features/connection/domain/connection_repository.h"
#include "features/connection/domain/connection_state.h"
#include "features/connection/domain/connectivity_source.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "features/connection/domain/transport_health_monitor.h"

namespace tarnek {

// What the manager is built with. The functions are read when they are needed, so the
// container can wire them to objects it creates later.
struct ConnectionManagerDeps {
  ConnectionRepository& repository;
  ConfigCache& configCache;
  TunnelEngineResolver& resolver;
  TransportHealthMonitor& healthMonitor;
  SecureKeyStorage& keyStorage;
  MultiTransportNegotiator& multiNegotiator;
  ConnectionNegotiator& legacyNegotiator;
  Scheduler& scheduler;
  // The sign-in repository's isAuthenticated.
  std::function<bool()> isSignedIn;
  // Clears the stored registration, registers the device again; the new id, none on failure.
  std::function<QCoro::Task<std::optional<QString>>()> reRegisterDevice;
  // Records a funnel step (Embudo::apunta); empty: no funnel.
  std::function<QCoro::Task<void>(PasoDelEmbudo)> recordFunnelStep;
  // The machine's connectivity; none: no connectivity handling.
  ConnectivitySource* connectivity = nullptr;
  // The "auto-upgrade transport" setting; empty: on.
  std::function<bool()> autoUpgradeTransport;
  // Coverage of an engine that may fall back to the system proxy; empty: always full.
  std::function<TunnelCoverage(const TunnelEngine&)> engineCoverage;
  // Session key pairs; empty: X25519 from the secure random source.
  KeyPairFactory makeKeyPair;
};

// Preferences of one connect.
struct ConnectionOptions {
  std::optional<QString> preferredCountry;
  std::optional<QString> preferredServerId;
  bool preserveSession = false;
};

// What a connection is declared with; absent values keep the state's current ones.
struct ConnectionDeclaration {
  std::optional<VpnProtocol> protocol;
  std::optional<QString> tunnelIp;
  std::optional<QDateTime> connectedAt;
  std::optional<QVector<ConnectionProfile>> availableProfiles;
  std::optional<VpnProtocol> pinnedProtocol;
  bool clearPinnedProtocol = false;
};

// Turns "connect" into a running tunnel and "disconnect" into a clean stop, keeps the
// connection alive meanwhile and publishes every step as a ConnectionState.
class ConnectionManager {
 public:
  using ConnectOptions = ConnectionOptions;

  static constexpr Millis kDisconnectNoticeTimeout{4000};
  static constexpr Millis kDisconnectNoticeGap{700};
  static constexpr Millis kPollInterval{30000};
  static constexpr Millis kRetryDelay{5000};
  static constexpr int kMaxRetries = 5;

  explicit ConnectionManager(ConnectionManagerDeps deps);
  ~ConnectionManager();
  ConnectionManager(const ConnectionManager&) = delete;
  ConnectionManager& operator=(const ConnectionManager&) = delete;

  QCoro::Task<Result<void>> connect(QString deviceId, QString publicKey, ConnectOptions options = {});
  QCoro::Task<void> disconnect(bool preserveSession = false);
  QCoro::Task<Result<void>> switchServer(std::optional<QString> preferredCountry,
                                         std::optional<QString> preferredServerId);

  QCoro::Task<Result<void>> switchToProtocol(VpnProtocol protocol, bool pin);
  QCoro::Task<std::optional<VpnProtocol>> setProtocolPin(bool pin);
  std::optional<VpnProtocol> persistedPinnedProtocol() const { return configCache_.getPinnedProtocol(); }
  QCoro::Task<void> refreshStatus();

  Broadcast<ConnectionState>& stateStream() { return stateController_; }
  const ConnectionState& currentState() const { return state_; }
  std::optional<VpnProtocol> pinnedProtocol() const { return pinnedProtocol_; }

 private:
  struct ConnectRequest {
    QString deviceId;
    QString publicKey;
    std::optional<QString> preferredCountry;
    std::optional<QString> preferredServerId;
    QString connectionProfile = QStringLiteral("auto");
    ConnectRequest conDispositivo(QString id) const {
      ConnectRequest copy = *this;
      copy.deviceId = std::move(id);
      return copy;
    }
  };
  using Declaration = ConnectionDeclaration;
  // Holds the switching guard for the life of a scope; overlapping holders are counted.
  class SwitchGuard {
   public:
    explicit SwitchGuard(ConnectionManager& m) : m_(&m), alive_(m.alive_) { ++m.switching_; }
    ~SwitchGuard() {
      if (*alive_) --m_->switching_;
    }
    SwitchGuard(const SwitchGuard&) = delete;
    SwitchGuard& operator=(const SwitchGuard&) = delete;

   private:
    ConnectionManager* m_;
    std::shared_ptr<bool> alive_;
  };

  // connect and disconnect
  void updateState(const ConnectionState& state);
  void publish(const ConnectionState::Changes& changes) { updateState(state_.copyWith(changes)); }
  void recordFunnel(PasoDelEmbudo paso);
  void onNegotiationMessage(const QString& text);
  void onNegotiationStep(const TransportNegotiationStep& step);
  bool superseded(std::uint64_t g) const { return !*alive_ || generation_ != g; }
  CancelToken cancelToken(std::uint64_t g) const;
  // The engine a negotiation brought up; none when it failed.
  std::shared_ptr<TunnelEngine> engineOf(const Result<ConnectionProfile>& negotiated);
  QCoro::Task<Result<void>> abandon(std::shared_ptr<bool> alive, std::shared_ptr<TunnelEngine> broughtUp);
  QCoro::Task<Result<void>> connectWithMultiProfile(MultiProfileConnectResponse response, std::uint64_t g);
  QCoro::Task<Result<void>> connectWithLegacyConfig(ConnectionConfig config, std::uint64_t g);
  QCoro::Task<Result<void>> runRoad(Result<MultiProfileConnectResponse> multi, ConnectionConfig config,
                                    std::uint64_t g);
  bool declararConectado(const Declaration& d = {});
  QCoro::Task<void> avisarDesconexion(QString deviceId, QString connectionId);
  SessionRequest sessionRequest(const ConnectRequest& r, const QString& sessionPublicKey) const;

  // upkeep
  void onTunnelStatusChanged(TunnelStatus status);
  void onStatsUpdated(const ByteStats& stats);
  void onConnectivityChanged(const QList<ConnectivityKind>& kinds);
  void onHealthStatus(const TransportHealthStatus& sample);
  void startDrop();
  static QCoro::Task<void> nothingToDo();
  // Runs a step on a later turn of the event loop, unless the manager is gone by then.
  void queueStep(QCoro::Task<void> (ConnectionManager::*step)());
  QCoro::Task<void> reconnect();
  QCoro::Task<void> queuedReconnect();
  QCoro::Task<std::pair<ReconnectOutcome, std::optional<AppError>>> renegotiateCachedSession(std::uint64_t g);
  QCoro::Task<ReconnectOutcome> openFreshSession(std::uint64_t g);
  void handleReconnectFailure(const AppError& error);
  void startStatusPolling();
  QCoro::Task<void> checkConnectionStatus();
  QCoro::Task<void> forceDisconnect(AppError error);
  void rollSessionBytes();
  // The steps a newly connected profile shares: active profile, last protocol, resolver, config.
  QCoro::Task<void> adoptProfile(ConnectionProfile profile);
  void watchProfile(const ConnectionProfile& profile, bool restartUpgradeLoop);
  QCoro::Task<void> applyProfile(ConnectionProfile profile, bool restartUpgradeLoop = true);
  void startUpgradeLoop(const ConnectionProfile& current);
  QCoro::Task<void> onTransportUpgraded(ConnectionProfile profile);
  bool beforeUpgradeAttempt();
  void afterUpgradeAttempt();
  QCoro::Task<void> switchTransport();
  QCoro::Task<void> switchTransportInner();
  QCoro::Task<bool> tryRestorePrevious(std::optional<ConnectionProfile> previous, std::uint64_t g);
  bool activeEngineConnected() const;

  ConnectionRepository& repository_;
  ConfigCache& configCache_;
  TunnelEngineResolver& resolver_;
  TransportHealthMonitor& healthMonitor_;
  SecureKeyStorage& keyStorage_;
  MultiTransportNegotiator& multiNegotiator_;
  ConnectionNegotiator& legacyNegotiator_;
  Scheduler& scheduler_;
  std::function<bool()> isSignedIn_;
  std::function<QCoro::Task<std::optional<QString>>()> reRegisterDevice_;
  std::function<QCoro::Task<void>(PasoDelEmbudo)> embudo_;
  std::function<bool()> autoUpgradeTransport_;
  std::function<TunnelCoverage(const TunnelEngine&)> engineCoverage_;
  SessionKeyRing keyRing_;

  Broadcast<ConnectionState> stateController_;
  TimerHandle pollTimer_;
  ConnectionState state_ = ConnectionState::initial();
  std::optional<QString> deviceId_;
  std::optional<TunnelConfig> tunnelConfig_;
  std::optional<MultiProfileConnectResponse> multiResponse_;
  std::optional<ConnectionProfile> activeProfile_;
  std::optional<QDateTime> sessionStartedAt_;
  std::int64_t carriedBytesIn_ = 0;
  std::int64_t carriedBytesOut_ = 0;
  std::optional<ByteStats> lastEngineStats_;
  bool userStopped_ = false;
  int switching_ = 0;
  bool reconnecting_ = false;
  bool reconnectQueued_ = false;
  std::optional<ConnectRequest> lastRequest_;
  std::uint64_t generation_ = 0;
  TimerHandle retryTimer_;
  int retryCount_ = 0;
  std::optional<VpnProtocol> pinnedProtocol_;

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<Subscription> subscriptions_;
  std::optional<DistinctConnectivity> connectivity_;
};

}  // namespace tarnek
