/*
 * Runs the user's side of a connection: connect, disconnect and server change. A connect rotates
 * the session key, asks the repository for a configuration and for a profile list, negotiates a
 * transport along one of two roads, and declares the connection only once the active engine
 * reports connected. Connect and disconnect each raise generation_, and an attempt that finds its
 * own number outdated after a wait gives up. State changes go through updateState, which stores
 * and broadcasts them. A shared alive flag tells work that resumes late whether the manager still
 * exists.
 */
#include "features/connection/domain/connection_manager.h"

#include "core/async/tasks.h"
#include "core/utils/logger.h"

namespace tarnek {

namespace {
// Only these two codes earn another try of the disconnect notice; another failure ends the
// attempts at once.
bool isRetryableNoticeError(const AppError& e) {
  return e.code() == QLatin1String("NETWORK_ERROR") || e.code() == QLatin1String("TIMEOUT");
}
}  // namespace

ConnectionManager::ConnectionManager(ConnectionManagerDeps deps)
    : repository_(deps.repository),
      configCache_(deps.configCache),
      resolver_(deps.resolver),
      healthMonitor_(deps.healthMonitor),
      keyStorage_(deps.keyStorage),
      multiNegotiator_(deps.multiNegotiator),
      legacyNegotiator_(deps.legacyNegotiator),
      scheduler_(deps.scheduler),
      isSignedIn_(std::move(deps.isSignedIn)),
      reRegisterDevice_(std::move(deps.reRegisterDevice)),
      embudo_(std::move(deps.recordFunnelStep)),
      autoUpgradeTransport_(std::move(deps.autoUpgradeTransport)),
      engineCoverage_(std::move(deps.engineCoverage)),
      keyRing_(deps.keyStorage, std::move(deps.makeKeyPair)) {
  // Each callback captures this, so the subscriptions are kept as members and dropped in the
  // destructor.
  subscriptions_.push_back(resolver_.statusStream().subscribe([this](const TunnelStatus& s) { onTunnelStatusChanged(s); }));
  subscriptions_.push_back(resolver_.statsStream().subscribe([this](const ByteStats& s) { onStatsUpdated(s); }));
  subscriptions_.push_back(
      legacyNegotiator_.negotiationMessages().subscribe([this](const QString& t) { onNegotiationMessage(t); }));
  subscriptions_.push_back(
      multiNegotiator_.negotiationMessages().subscribe([this](const QString& t) { onNegotiationMessage(t); }));
  subscriptions_.push_back(multiNegotiator_.negotiationSteps().subscribe(
      [this](const TransportNegotiationStep& s) { onNegotiationStep(s); }));
  subscriptions_.push_back(
      healthMonitor_.healthStream().subscribe([this](const TransportHealthStatus& s) { onHealthStatus(s); }));
  if (deps.connectivity) {
    connectivity_.emplace(*deps.connectivity, [this](const QList<ConnectivityKind>& k) { onConnectivityChanged(k); });
  }
}

ConnectionManager::~ConnectionManager() {
  *alive_ = false;
  // The flag is already false here, so queued work holding a copy of it stops. The callbacks go
  // next, before the members they use are destroyed.
  subscriptions_.clear();
  connectivity_.reset();
}

void ConnectionManager::updateState(const ConnectionState& state) {
  // Read before state_ is overwritten, so the funnel step marks the change into connected. Stats
  // updates during a connection go connected to connected and record nothing.
  const bool wasConnected = state_.status == TunnelStatus::connected;
  state_ = state;
  stateController_.publish(state_);
  if (state_.status == TunnelStatus::connected && !wasConnected) recordFunnel(PasoDelEmbudo::primerConnectConseguido);
}

void ConnectionManager::recordFunnel(PasoDelEmbudo paso) {
  if (!embudo_) return;
  // Queued so that the recorder never runs inside a state update. The function is copied into the
  // lambda, and the flag is checked before it is called.
  fireAndForgetQueued([fn = embudo_, paso, alive = alive_]() -> QCoro::Task<void> {
    if (!*alive) return nothingToDo();
    return fn(paso);
  });
}

void ConnectionManager::onNegotiationMessage(const QString& text) {
  // The current step is handed back with the new text, so a message does not displace the step on
  // show.
  publish({.negotiationMessage = text, .negotiationStep = state_.negotiationStep});
}

void ConnectionManager::onNegotiationStep(const TransportNegotiationStep& step) {
  publish({.negotiationMessage = state_.negotiationMessage,
           .negotiationMessageKey = state_.negotiationMessageKey,
           .negotiationStep = step});
}

CancelToken ConnectionManager::cancelToken(std::uint64_t g) const {
  // The token turns true when the manager is gone or a newer generation has begun. The copied flag
  // is tested first, because generation_ may not be read after destruction. For example, a token
  // made for 4 reports cancelled once disconnect raises the counter to 5.
  return [this, alive = alive_, g] { return !*alive || generation_ != g; };
}

SessionRequest ConnectionManager::sessionRequest(const ConnectRequest& r, const QString& sessionPublicKey) const {
  // The key sent is the rotated session key, not the publicKey kept in the stored request.
  return SessionRequest{r.deviceId, sessionPublicKey, r.preferredCountry, r.preferredServerId, r.connectionProfile};
}

std::shared_ptr<TunnelEngine> ConnectionManager::engineOf(const Result<ConnectionProfile>& negotiated) {
  return negotiated.isSuccess() ? resolver_.resolve(negotiated.value().vpnProtocol()) : nullptr;
}

// Ends an outdated attempt. An engine is taken down only if the user has stopped; when a newer
// connect took over, userStopped_ is false again and the engine is left alone. The flag comes in
// as an argument so it can be tested before the members.
QCoro::Task<Result<void>> ConnectionManager::abandon(std::shared_ptr<bool> alive,
                                                     std::shared_ptr<TunnelEngine> broughtUp) {
  // A later disconnect wins: whatever this road brought up goes down again.
  if (*alive && userStopped_ && broughtUp) co_await broughtUp->disconnect();
  co_return supersededFailure();
}

QCoro::Task<Result<void>> ConnectionManager::connect(QString deviceId, QString publicKey, ConnectOptions options) {
  // Refused before anything is changed, so a running connection and its state stay as they are.
  if (!isSignedIn_ || !isSignedIn_()) {
    co_return fail(QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sesión expirada. Inicia sesión de nuevo."));
  }
  const auto alive = alive_;
  recordFunnel(PasoDelEmbudo::primerConnectIntentado);
  userStopped_ = false;
  retryTimer_.cancel();
  retryCount_ = 0;
  // From here on an older attempt finds its number outdated at its next check and leaves the state
  // to this one.
  const std::uint64_t g = ++generation_;
  lastRequest_ = ConnectRequest{deviceId, publicKey, options.preferredCountry, options.preferredServerId};
  // A server change keeps the start time and the carried bytes. Without a session to preserve, a
  // new one starts even if the caller asked to keep it.
  if (!options.preserveSession || !sessionStartedAt_) {
    sessionStartedAt_ = scheduler_.nowUtc().toLocalTime();
    carriedBytesIn_ = carriedBytesOut_ = 0;
    lastEngineStats_.reset();
  }
  deviceId_ = deviceId;
  publish({.status = TunnelStatus::connecting});

  // The key must exist before either repository call, since both requests carry its public half.
  const Result<QString> sessionKey = co_await keyRing_.rotate();
  if (superseded(g)) co_return supersededFailure();
  if (sessionKey.isFailure()) {
    publish({.status = TunnelStatus::failed, .error = sessionKey.error()});
    co_return Failure{sessionKey.error()};
  }
  const SessionRequest request = sessionRequest(*lastRequest_, sessionKey.value());

  // This single-profile configuration is required: its failure ends the attempt, and its success
  // gives runRoad something to fall back on.
  Result<ConnectionConfig> config = co_await repository_.connect(request);
  if (superseded(g)) co_return supersededFailure();
  if (config.isFailure()) {
    publish({.status = TunnelStatus::failed, .error = config.error()});
    co_return Failure{config.error()};
  }

  // An exception from the permission step is logged and the attempt goes on. If the tunnel then
  // fails to come up, the check in declararConectado catches it.
  try {
    co_await resolver_.resolve(VpnProtocol::wireguard)->ensurePermission();
  } catch (...) {
    detail::logLostException("tunnel permission");
  }
  if (superseded(g)) co_return supersededFailure();

  // A failure here is not reported. It only makes runRoad take the single-profile road.
  Result<MultiProfileConnectResponse> multi = co_await repository_.connectMultiProfile(request);
  if (superseded(g)) co_return supersededFailure();

  Result<void> result = co_await runRoad(std::move(multi), std::move(config).value(), g);
  // The local copy of the flag is tested before any member is used again.
  if (!*alive) co_return result;
  if (result.isSuccess() && !superseded(g)) startStatusPolling();
  co_return result;
}

QCoro::Task<Result<void>> ConnectionManager::runRoad(Result<MultiProfileConnectResponse> multi,
                                                     ConnectionConfig config, std::uint64_t g) {
  // While the guard is held, engine reports neither start a reconnect nor declare a connection, so
  // transports tried and dropped during negotiation cause no false drop. Each road is awaited
  // inside this coroutine so that the guard lasts until the road has finished.
  SwitchGuard guard(*this);
  if (multi.isSuccess()) co_return co_await connectWithMultiProfile(std::move(multi).value(), g);
  co_return co_await connectWithLegacyConfig(std::move(config), g);
}

QCoro::Task<Result<void>> ConnectionManager::connectWithMultiProfile(MultiProfileConnectResponse response,
                                                                     std::uint64_t g) {
  const auto alive = alive_;
  // Kept beyond this call: reconnects, transport switches and the upgrade loop all take their
  // profiles from it.
  multiResponse_ = response;
  publish({.status = TunnelStatus::negotiating,
           .serverName = response.serverName,
           .serverCountry = response.serverCountry,
           .connectionId = response.connectionId,
           .displacedDevices = response.displacedDevices});

  // A stored pin narrows the candidates to its protocol. If the response has no such profile, all
  // its profiles are tried and the pin is dropped for this connection, but the stored one stays.
  // With a pin on A and a response of B and C, both B and C are candidates.
  const std::optional<VpnProtocol> pinned = configCache_.getPinnedProtocol();
  QVector<ConnectionProfile> candidates;
  if (pinned) {
    for (const auto& p : response.profiles) {
      if (p.vpnProtocol() == *pinned) candidates << p;
    }
  }
  const bool usesPin = !candidates.isEmpty();
  if (!usesPin) candidates = response.profiles;

  Result<ConnectionProfile> negotiated = co_await multiNegotiator_.negotiate(candidates, cancelToken(g));
  if (superseded(g)) {
    std::shared_ptr<TunnelEngine> broughtUp = engineOf(negotiated);
    co_return co_await abandon(alive, broughtUp);
  }
  if (negotiated.isFailure()) {
    publish({.status = TunnelStatus::failed, .error = negotiated.error()});
    co_return Failure{negotiated.error()};
  }
  const ConnectionProfile profile = negotiated.value();
  // Must come before the declaration, because it marks the engine that declararConectado then
  // inspects.
  co_await adoptProfile(profile);
  if (superseded(g)) co_return co_await abandon(alive, resolver_.resolve(profile.vpnProtocol()));
  // onHealthStatus reads this copy to decide whether it may leave an unhealthy transport.
  pinnedProtocol_ = usesPin ? pinned : std::nullopt;

  const bool declared = declararConectado({.protocol = profile.vpnProtocol(),
                                           .tunnelIp = displayTunnelIp(profile.tunnelIp),
                                           .connectedAt = sessionStartedAt_,
                                           .availableProfiles = response.profiles,
                                           .pinnedProtocol = usesPin ? pinned : std::nullopt,
                                           .clearPinnedProtocol = !usesPin});
  // declararConectado has already published the failure, so the error is present in the state.
  if (!declared) co_return Failure{*state_.error};
  // The upgrade loop starts only without a pin in use, as it could move the connection to another
  // protocol.
  watchProfile(profile, !usesPin);
  co_return Success{};
}

QCoro::Task<Result<void>> ConnectionManager::connectWithLegacyConfig(ConnectionConfig config, std::uint64_t g) {
  const auto alive = alive_;
  // Set before negotiating, because a later drop is only reconnected when a tunnel configuration
  // is held.
  tunnelConfig_ = config.tunnelConfig;
  publish({.status = TunnelStatus::negotiating,
           .serverName = config.name,
           .serverCountry = config.country,
           .tunnelIp = config.tunnelIp,
           .connectionId = config.connectionId});
  Result<VpnProtocol> negotiated =
      co_await legacyNegotiator_.negotiate(config.tunnelConfig, config.fallbackChain, cancelToken(g));
  if (superseded(g)) {
    std::shared_ptr<TunnelEngine> broughtUp = negotiated.isSuccess() ? legacyNegotiator_.engine() : nullptr;
    co_return co_await abandon(alive, broughtUp);
  }
  if (negotiated.isFailure()) {
    publish({.status = TunnelStatus::failed, .error = negotiated.error()});
    co_return Failure{negotiated.error()};
  }
  // The single-profile negotiator drives the engine the resolver holds under wireguard.
  resolver_.markActive(VpnProtocol::wireguard);
  if (!declararConectado({.protocol = negotiated.value(), .connectedAt = sessionStartedAt_})) {
    co_return Failure{*state_.error};
  }
  co_return Success{};
}

bool ConnectionManager::activeEngineConnected() const {
  const auto engine = resolver_.activeEngine();
  return engine && engine->currentStatus() == TunnelStatus::connected;
}

// Final check before a connection is shown. The caller must have marked the active engine first;
// if that engine is missing or not connected, failed is published with TRANSPORT_NOT_ALIVE and the
// result is false.
bool ConnectionManager::declararConectado(const Declaration& d) {
  const auto engine = resolver_.activeEngine();
  if (!engine || engine->currentStatus() != TunnelStatus::connected) {
    publish({.status = TunnelStatus::failed,
             .error = AppError(QStringLiteral("TRANSPORT_NOT_ALIVE"), QStringLiteral("El túnel no llegó a levantarse."))});
    return false;
  }
  const TunnelCoverage coverage = engineCoverage_ ? engineCoverage_(*engine) : TunnelCoverage::full;
  publish({.status = TunnelStatus::connected,
           .tunnelIp = d.tunnelIp,
           .protocol = d.protocol,
           .connectedAt = d.connectedAt,
           .availableProfiles = d.availableProfiles,
           .pinnedProtocol = d.pinnedProtocol,
           .engineCoverage = coverage,
           .clearPinnedProtocol = d.clearPinnedProtocol});
  return true;
}

QCoro::Task<void> ConnectionManager::disconnect(bool preserveSession) {
  const auto alive = alive_;
  // Set before the engines go down, so that their disconnected reports are not taken for a drop
  // and reconnected.
  userStopped_ = true;
  if (preserveSession) rollSessionBytes();
  retryTimer_.cancel();
  retryCount_ = 0;
  ++generation_;
  pollTimer_.cancel();
  publish({.status = TunnelStatus::disconnecting});
  healthMonitor_.stopMonitoring();
  multiNegotiator_.stopUpgradeLoop();
  // Copied before the first wait, since a connect started meanwhile can replace both values.
  const std::optional<QString> deviceId = deviceId_;
  const std::optional<QString> connectionId = state_.connectionId;

  co_await resolver_.disconnectAll();
  if (!*alive) co_return;
  if (deviceId && connectionId) {
    co_await avisarDesconexion(*deviceId, *connectionId);
    if (!*alive) co_return;
  }
  // A connect started meanwhile owns the state and the session from here on.
  if (!userStopped_) co_return;
  updateState(ConnectionState::initial());
  tunnelConfig_.reset();
  multiResponse_.reset();
  activeProfile_.reset();
  pinnedProtocol_.reset();
  // A preserved session keeps its start time and carried bytes for the next connect.
  if (!preserveSession) {
    sessionStartedAt_.reset();
    carriedBytesIn_ = carriedBytesOut_ = 0;
    lastEngineStats_.reset();
  }
}

QCoro::Task<void> ConnectionManager::avisarDesconexion(QString deviceId, QString connectionId) {
  const auto alive = alive_;
  // With three tries of 4000 ms and two gaps of 700 ms, the notice can hold up disconnect for
  // about 13.4 seconds.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (attempt > 1) {
      co_await scheduler_.sleep(kDisconnectNoticeGap);
      if (!*alive) co_return;
    }
    auto answered = co_await withTimeout(scheduler_, repository_.disconnect(connectionId, deviceId), kDisconnectNoticeTimeout);
    if (!*alive) co_return;
    // A missing answer becomes a TIMEOUT error, so it passes through the same retry test as a
    // repository failure.
    const Result<DisconnectResult> outcome =
        answered ? std::move(*answered)
                 : Result<DisconnectResult>(fail(QStringLiteral("TIMEOUT"), QStringLiteral("La conexión tardó demasiado.")));
    if (outcome.isSuccess() || !isRetryableNoticeError(outcome.error())) co_return;
  }
  Logger::warning(QStringLiteral("disconnect notice: the service could not be told"));
}

QCoro::Task<Result<void>> ConnectionManager::switchServer(std::optional<QString> preferredCountry,
                                                          std::optional<QString> preferredServerId) {
  if (!lastRequest_) {
    co_return fail(QStringLiteral("NOT_CONNECTED"), QStringLiteral("No hay ninguna conexión activa que cambiar de servidor."));
  }
  // The new connect restarts the engine's counters: keep what this session carried so far.
  rollSessionBytes();
  // Copied because connect overwrites lastRequest_ while it runs.
  const ConnectRequest last = *lastRequest_;
  ConnectionOptions options{preferredCountry, preferredServerId, true};
  Result<void> result = co_await connect(last.deviceId, last.publicKey, options);
  co_return result;
}

}  // namespace tarnek
