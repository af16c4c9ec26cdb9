/*
 * Keeps an established connection going. Reports from the engines, the connectivity source and the
 * health monitor are turned into queued reconnects or transport switches, and a periodic poll asks
 * the service whether the session still exists. A reconnect first renegotiates the cached session,
 * then opens a fresh one, then schedules a retry. switching_ and reconnecting_ keep these
 * activities from reacting to each other's engine reports, while generation_ lets a user action
 * overtake them. Functions that adopt a profile do not declare it connected; their callers do that
 * afterwards.
 */
#include <algorithm>

#include "core/async/tasks.h"
#include "core/tunnel/engines/wireguard_plugin_engine.h"
#include "core/utils/logger.h"
#include "features/connection/domain/connection_manager.h"

namespace tarnek {

namespace {
QVector<ConnectionProfile> byPriority(QVector<ConnectionProfile> profiles) {
  // A lower number comes first. The sort is stable, so profiles of equal priority keep the order
  // of the response.
  std::stable_sort(profiles.begin(), profiles.end(),
                   [](const ConnectionProfile& a, const ConnectionProfile& b) { return a.priority < b.priority; });
  return profiles;
}
}  // namespace

// Gives plain lambdas a finished task to return. They hand back a task instead of being
// coroutines, so no suspended frame depends on their captures.
QCoro::Task<void> ConnectionManager::nothingToDo() { co_return; }

void ConnectionManager::queueStep(QCoro::Task<void> (ConnectionManager::*step)()) {
  // The flag is checked when the step runs, not when it is queued, because the manager may be
  // destroyed in between.
  fireAndForgetQueued([this, alive = alive_, step]() -> QCoro::Task<void> {
    if (!*alive) return nothingToDo();
    return (this->*step)();
  });
}

// ---- engine reports ---------------------------------------------------------------------------

void ConnectionManager::startDrop() {
  // Published only on the first drop, so repeated reports do not send the same state again.
  if (state_.status != TunnelStatus::reconnecting) {
    publish({.status = TunnelStatus::reconnecting, .negotiationMessageKey = ConnectionStatusMessage::reconnectingProtected});
  }
  // Never inline in the engine's own delivery, and once however many drops arrive meanwhile.
  if (reconnectQueued_) return;
  reconnectQueued_ = true;
  queueStep(&ConnectionManager::queuedReconnect);
}

QCoro::Task<void> ConnectionManager::queuedReconnect() {
  // Cleared before reconnect starts, so a drop after this attempt can queue another. During the
  // attempt reconnecting_ takes over and engine reports are ignored.
  reconnectQueued_ = false;
  return reconnect();
}

void ConnectionManager::onTunnelStatusChanged(TunnelStatus status) {
  // A running reconnect owns the engines and publishes its own outcome.
  if (reconnecting_) return;
  const bool down = status == TunnelStatus::disconnected || status == TunnelStatus::failed;
  // A drop counts only if nobody stopped or is switching the tunnel and a configuration exists to
  // reconnect with. Other down reports fall through and are published as a plain status.
  if (down && !userStopped_ && switching_ == 0 && tunnelConfig_) {
    startDrop();
    return;
  }
  if (status == TunnelStatus::connected) {
    // Whoever is bringing the transport up declares it once done; a stopped connection stays stopped.
    if (switching_ > 0 || userStopped_) return;
    // A tunnel that came back by itself earns the full number of retries for its next drop.
    retryCount_ = 0;
    declararConectado();
    return;
  }
  updateState(state_.copyPreservandoAviso(status));
}

void ConnectionManager::onStatsUpdated(const ByteStats& stats) {
  // Counters lower than the last ones seen: a new engine run that nobody folded yet.
  if (lastEngineStats_ && (stats.bytesIn < lastEngineStats_->bytesIn || stats.bytesOut < lastEngineStats_->bytesOut)) {
    // If the last reading was 900 in and 300 out and the new one is 40 and 10, the old figures are
    // carried and the total becomes 940 and 310.
    rollSessionBytes();
  }
  lastEngineStats_ = stats;
  ByteStats total{carriedBytesIn_ + stats.bytesIn, carriedBytesOut_ + stats.bytesOut, stats.duration};
  if (sessionStartedAt_) {
    // msecsTo compares instants, so the local start time and the UTC clock can be mixed. The
    // duration covers the whole session rather than the current engine run.
    total.duration = Millis(sessionStartedAt_->msecsTo(scheduler_.nowUtc()));
  }
  updateState(state_.copyPreservandoAviso(std::nullopt, total));
}

void ConnectionManager::rollSessionBytes() {
  // Adds the last reading to the carried totals and forgets it, so a second call before new stats
  // arrive adds nothing.
  if (lastEngineStats_) {
    carriedBytesIn_ += lastEngineStats_->bytesIn;
    carriedBytesOut_ += lastEngineStats_->bytesOut;
  }
  lastEngineStats_.reset();
}

void ConnectionManager::onConnectivityChanged(const QList<ConnectivityKind>& kinds) {
  if (kinds.contains(ConnectivityKind::none)) {
    // Losing the network only changes the status. The attempt starts when a later report names a
    // usable network, because reconnecting counts as down below.
    if (state_.status == TunnelStatus::connected) publish({.status = TunnelStatus::reconnecting});
    return;
  }
  const bool down = state_.status == TunnelStatus::reconnecting || state_.status == TunnelStatus::failed;
  if (down && tunnelConfig_ && !userStopped_) {
    // A returning network gives a fresh set of retries, and it also revives a connection that had
    // already ended as failed.
    retryCount_ = 0;
    // This attempt replaces a pending retry.
    retryTimer_.cancel();
    queueStep(&ConnectionManager::reconnect);
  }
}

void ConnectionManager::onHealthStatus(const TransportHealthStatus& sample) {
  if (sample.isHealthy || state_.status != TunnelStatus::connected) return;
  if (pinnedProtocol_) {
    Logger::warning(QStringLiteral("health: transport unhealthy, kept because the protocol is pinned"));
    return;
  }
  // Queued so that the switch, which stops the health monitor, does not run inside that monitor's
  // own delivery.
  queueStep(&ConnectionManager::switchTransport);
}

// ---- reconnect --------------------------------------------------------------------------------

QCoro::Task<void> ConnectionManager::reconnect() {
  // A second call during a running reconnect ends here, so two attempts never compete for the
  // engines.
  if (!tunnelConfig_ || !deviceId_ || reconnecting_) co_return;
  const auto alive = alive_;
  reconnecting_ = true;
  // Clears reconnecting_ on every way out of the coroutine; left set, it would block later
  // reconnects and mute engine reports. The flag check covers a frame that outlives the manager.
  struct Reset {
    ConnectionManager* m;
    std::shared_ptr<bool> alive;
    ~Reset() {
      if (*alive) m->reconnecting_ = false;
    }
  } reset{this, alive};
  // The next engine run counts from zero, so the bytes seen so far are carried over first.
  rollSessionBytes();
  // The generation is read, not raised: a reconnect belongs to the current connection, and a
  // connect, disconnect or protocol change by the user overtakes it.
  const std::uint64_t g = generation_;
  publish({.status = TunnelStatus::reconnecting, .negotiationMessageKey = ConnectionStatusMessage::reconnecting});

  const auto [outcome, error] = co_await renegotiateCachedSession(g);
  // Only failed leads on to the next stage. Superseded means that someone else now owns the state.
  if (!*alive || outcome != ReconnectOutcome::failed) co_return;
  const ReconnectOutcome fresh = co_await openFreshSession(g);
  if (!*alive || fresh != ReconnectOutcome::failed) co_return;
  // The error shown comes from the cached session's attempt, with a general network error as a
  // substitute when there is none.
  handleReconnectFailure(error ? *error
                               : AppError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("Error de conexión. Verifica tu internet.")));
}

QCoro::Task<std::pair<ReconnectOutcome, std::optional<AppError>>> ConnectionManager::renegotiateCachedSession(
    std::uint64_t g) {
  using Out = std::pair<ReconnectOutcome, std::optional<AppError>>;
  if (multiResponse_) {
    // Copied because disconnect can reset multiResponse_ during the wait.
    const QVector<ConnectionProfile> profiles = multiResponse_->profiles;
    Result<ConnectionProfile> negotiated = co_await multiNegotiator_.negotiate(profiles, cancelToken(g));
    if (superseded(g)) co_return Out{ReconnectOutcome::superseded, std::nullopt};
    if (negotiated.isFailure()) co_return Out{ReconnectOutcome::failed, negotiated.error()};
    co_await applyProfile(negotiated.value());
    if (superseded(g)) co_return Out{ReconnectOutcome::superseded, std::nullopt};
    // Called without values, so the connection details already in the state are kept.
    if (declararConectado()) co_return Out{ReconnectOutcome::reconnected, std::nullopt};
    co_return Out{ReconnectOutcome::failed, state_.error};
  }
  // Relies on the check in reconnect that a configuration exists. The copy outlasts a disconnect
  // that resets the member.
  const TunnelConfig config = *tunnelConfig_;
  Result<VpnProtocol> negotiated = co_await legacyNegotiator_.negotiate(config, std::nullopt, cancelToken(g));
  if (superseded(g)) co_return Out{ReconnectOutcome::superseded, std::nullopt};
  if (negotiated.isFailure()) co_return Out{ReconnectOutcome::failed, negotiated.error()};
  resolver_.markActive(VpnProtocol::wireguard);
  if (declararConectado({.protocol = negotiated.value()})) co_return Out{ReconnectOutcome::reconnected, std::nullopt};
  co_return Out{ReconnectOutcome::failed, state_.error};
}

// Repeats the session steps of connect under the caller's generation, leaving out the permission
// request. The session's start time and carried bytes are not touched.
QCoro::Task<ReconnectOutcome> ConnectionManager::openFreshSession(std::uint64_t g) {
  if (!lastRequest_ || !isSignedIn_ || !isSignedIn_()) co_return ReconnectOutcome::failed;
  const Result<QString> sessionKey = co_await keyRing_.rotate();
  if (superseded(g)) co_return ReconnectOutcome::superseded;
  if (sessionKey.isFailure()) co_return ReconnectOutcome::failed;
  SessionRequest request = sessionRequest(*lastRequest_, sessionKey.value());
  Result<ConnectionConfig> config = co_await repository_.connect(request);
  if (superseded(g)) co_return ReconnectOutcome::superseded;
  // An unknown device is registered again and the request repeated once, with the same session
  // key. A second failure is final for this attempt.
  if (config.isFailure() && config.error().code() == QLatin1String("DEVICE_NOT_FOUND")) {
    std::optional<QString> id = reRegisterDevice_ ? co_await reRegisterDevice_() : std::nullopt;
    if (superseded(g)) co_return ReconnectOutcome::superseded;
    if (!id) co_return ReconnectOutcome::failed;
    // The new id is stored in both places: status polls and the disconnect notice read deviceId_,
    // while later sessions are built from lastRequest_.
    deviceId_ = *id;
    lastRequest_ = lastRequest_->conDispositivo(*id);
    request.deviceId = *id;
    config = co_await repository_.connect(request);
    if (superseded(g)) co_return ReconnectOutcome::superseded;
  }
  if (config.isFailure()) co_return ReconnectOutcome::failed;
  Result<MultiProfileConnectResponse> multi = co_await repository_.connectMultiProfile(request);
  if (superseded(g)) co_return ReconnectOutcome::superseded;
  // The road may publish failed itself; handleReconnectFailure then replaces that with
  // reconnecting while retries remain.
  const Result<void> road = co_await runRoad(std::move(multi), std::move(config).value(), g);
  if (superseded(g)) co_return ReconnectOutcome::superseded;
  if (road.isFailure()) co_return ReconnectOutcome::failed;
  startStatusPolling();
  co_return ReconnectOutcome::reconnected;
}

void ConnectionManager::handleReconnectFailure(const AppError& error) {
  // With kMaxRetries at 5, failures one to five each schedule another attempt 5000 ms later, and
  // the sixth in a row publishes failed and resets the count.
  if (!userStopped_ && retryCount_ < kMaxRetries) {
    ++retryCount_;
    publish({.status = TunnelStatus::reconnecting, .negotiationMessageKey = ConnectionStatusMessage::retryingProtected});
    retryTimer_ = scheduler_.singleShot(kRetryDelay, [this] {
      // Checked again when the timer fires, as the user may have stopped the connection during the
      // delay.
      if (!userStopped_ && tunnelConfig_) fireAndForget(reconnect());
    });
    return;
  }
  retryCount_ = 0;
  publish({.status = TunnelStatus::failed, .error = error});
}

// ---- status poll ------------------------------------------------------------------------------

void ConnectionManager::startStatusPolling() {
  pollTimer_ = scheduler_.periodic(kPollInterval, [this] { fireAndForget(checkConnectionStatus()); });
}

// Asks the service about the session and ends the connection only on a clear answer: not
// connected, or one of the three refusal codes below. Another error, such as a timeout, leaves the
// tunnel up until the next poll.
QCoro::Task<void> ConnectionManager::checkConnectionStatus() {
  if (state_.status != TunnelStatus::connected) co_return;
  const auto alive = alive_;
  const std::uint64_t g = generation_;
  const Result<ConnectionStatus> status = co_await repository_.getStatus(deviceId_);
  // An answer about a session that is no longer the one on screen says nothing.
  if (superseded(g) || state_.status != TunnelStatus::connected) co_return;
  if (status.isSuccess()) {
    if (status.value().connected) co_return;
    // This reason gets its own message, so the user learns that another of their devices took the
    // place.
    if (status.value().disconnectReason == QStringLiteral("replaced_by_own_device")) {
      co_await forceDisconnect(AppError(
          QStringLiteral("REPLACED_BY_OWN_DEVICE"),
          QStringLiteral("Conectaste otro dispositivo y no quedaban plazas en tu plan. Como este llevaba un rato sin "
                         "usarse, cedió la suya. Pulsa Conectar para recuperarla.")));
    } else {
      co_await forceDisconnect(AppError(QStringLiteral("CONNECTION_ENDED"),
                                        QStringLiteral("La conexión se cerró en el servidor. Pulsa Conectar para volver a entrar.")));
    }
    co_return;
  }
  const QString code = status.error().code();
  if (code == QLatin1String("FORBIDDEN") || code == QLatin1String("NOT_FOUND") || code == QLatin1String("UNAUTHORIZED")) {
    co_await forceDisconnect(
        AppError(QStringLiteral("SESSION_REVOKED"), QStringLiteral("Tu sesión fue revocada o expiró. Vuelve a iniciar sesión.")));
  }
}

QCoro::Task<void> ConnectionManager::forceDisconnect(AppError error) {
  const auto alive = alive_;
  // A QCoro task starts running when it is called, so disconnect has already reached its first
  // wait when the next line reads the counter.
  QCoro::Task<void> stopping = disconnect(false);
  const std::uint64_t mine = generation_;  // disconnect bumped it before its first wait
  co_await std::move(stopping);
  // If disconnect raised the counter to 8 and a new connect made it 9 during the wait, the old
  // error is dropped instead of appearing on the new attempt.
  if (!*alive || generation_ != mine) co_return;
  // Published last, because disconnect ends by resetting the state and would wipe an earlier
  // error.
  publish({.error = error});
}

// ---- profiles, switches, upgrade --------------------------------------------------------------

QCoro::Task<void> ConnectionManager::adoptProfile(ConnectionProfile profile) {
  const auto alive = alive_;
  activeProfile_ = profile;
  // The result is ignored: failing to remember the protocol does not stop a working connection.
  co_await configCache_.saveLastSuccessfulProtocol(profile.vpnProtocol());
  if (!*alive) co_return;
  // Done before the key is read, so the right engine is active even when the steps below give up.
  resolver_.markActive(profile.vpnProtocol());
  const Result<QString> key = co_await readTunnelPrivateKey(keyStorage_);
  if (!*alive) co_return;
  // Without a readable key the earlier tunnelConfig_ stays in place. The transport itself is
  // already up, so this is only logged.
  if (key.isFailure()) {
    Logger::warning(QStringLiteral("profile: session key unreadable: ") + key.error().code());
    co_return;
  }
  const Result<TunnelConfig> config = profile.toTunnelConfig(key.value());
  if (config.isSuccess()) {
    tunnelConfig_ = config.value();
  } else {
    Logger::warning(QStringLiteral("profile: tunnel configuration not kept: ") + config.error().code());
  }
}

void ConnectionManager::watchProfile(const ConnectionProfile& profile, bool restartUpgradeLoop) {
  // Monitoring settings and upgrade candidates both come from the multi-profile response, so a
  // single-profile connection gets neither.
  if (!multiResponse_) return;
  healthMonitor_.startMonitoring(multiResponse_->healthCheck, profile.host());
  if (restartUpgradeLoop) startUpgradeLoop(profile);
}

QCoro::Task<void> ConnectionManager::applyProfile(ConnectionProfile profile, bool restartUpgradeLoop) {
  const auto alive = alive_;
  co_await adoptProfile(profile);
  if (!*alive) co_return;
  // Address and protocol are published without a status. The caller still has to check the engine
  // and declare the connection.
  publish({.tunnelIp = displayTunnelIp(profile.tunnelIp), .protocol = profile.vpnProtocol()});
  watchProfile(profile, restartUpgradeLoop);
}

void ConnectionManager::startUpgradeLoop(const ConnectionProfile& current) {
  if (!multiResponse_) return;
  const auto alive = alive_;
  UpgradeHooks hooks;
  // The hooks can be called after the manager is gone, so each tests its own copy of the flag
  // before using this.
  hooks.onUpgraded = [this, alive](ConnectionProfile p) -> QCoro::Task<void> {
    if (!*alive) return nothingToDo();
    return onTransportUpgraded(std::move(p));
  };
  hooks.beforeAttempt = [this, alive] { return *alive && beforeUpgradeAttempt(); };
  hooks.afterAttempt = [this, alive] {
    if (*alive) afterUpgradeAttempt();
  };
  multiNegotiator_.startUpgradeLoop(multiResponse_->profiles, current, std::move(hooks));
}

bool ConnectionManager::beforeUpgradeAttempt() {
  // A setting function that was not supplied counts as on.
  if (autoUpgradeTransport_ && !autoUpgradeTransport_()) return false;
  // Only a settled connection is upgraded, never beside a reconnect or a switch.
  if (state_.status != TunnelStatus::connected || switching_ > 0 || reconnecting_ || userStopped_) return false;
  // Taken here and given back in afterUpgradeAttempt, so the two calls must stay paired. In
  // between, engine reports count neither as drops nor as new connections.
  ++switching_;
  return true;
}

void ConnectionManager::afterUpgradeAttempt() {
  --switching_;
  if (userStopped_) {
    // Stopped while the attempt ran: nothing it brought up may stay.
    fireAndForget(resolver_.disconnectAll());
    return;
  }
  // Whoever still holds a switch or a reconnect settles the outcome itself.
  if (!tunnelConfig_ || switching_ > 0 || reconnecting_) return;
  if (activeEngineConnected()) {
    // A down report during the attempt may have reached the state as a plain status; declaring
    // puts connected back.
    if (state_.status != TunnelStatus::connected) declararConectado();
    return;
  }
  // The attempt ended without a live engine, and its drop report was not acted on, so the
  // reconnect has to be started here.
  startDrop();
}

QCoro::Task<void> ConnectionManager::onTransportUpgraded(ConnectionProfile profile) {
  const auto alive = alive_;
  co_await applyProfile(std::move(profile));
  if (!*alive) co_return;
  // The engine is checked first because declararConectado would publish failed for one that is not
  // connected.
  if (activeEngineConnected()) declararConectado();
}

QCoro::Task<void> ConnectionManager::switchTransport() {
  // With no profile list or active profile there is nothing to choose from, so an ordinary
  // reconnect is tried.
  if (!multiResponse_ || !activeProfile_) {
    co_await reconnect();
    co_return;
  }
  SwitchGuard guard(*this);
  co_await switchTransportInner();
}

QCoro::Task<void> ConnectionManager::switchTransportInner() {
  const auto alive = alive_;
  const std::uint64_t g = generation_;
  // Both are stopped before negotiating, so neither asks for another change while the engines are
  // being swapped. applyProfile starts them again on success.
  healthMonitor_.stopMonitoring();
  multiNegotiator_.stopUpgradeLoop();
  publish({.status = TunnelStatus::reconnecting, .negotiationMessageKey = ConnectionStatusMessage::switchingTransport});
  QVector<ConnectionProfile> candidates;
  for (const auto& p : multiResponse_->profiles) {
    // Only profiles ranked after the failing one are tried. With priorities 1 to 4 and 2 active,
    // the candidates are 3 and 4; with 4 active none are left, so the whole list is used.
    if (p.priority > activeProfile_->priority) candidates << p;
  }
  candidates = candidates.isEmpty() ? multiResponse_->profiles : byPriority(candidates);
  Result<ConnectionProfile> negotiated = co_await multiNegotiator_.negotiate(candidates, cancelToken(g));
  if (superseded(g)) {
    std::shared_ptr<TunnelEngine> broughtUp = engineOf(negotiated);
    co_await abandon(alive, broughtUp);
    co_return;
  }
  if (negotiated.isFailure()) {
    // No retry is scheduled from here, but a later connectivity report can still start a reconnect
    // from the failed state.
    publish({.status = TunnelStatus::failed, .error = negotiated.error()});
    co_return;
  }
  co_await applyProfile(negotiated.value());
  if (superseded(g)) co_return;
  declararConectado();
}

QCoro::Task<Result<void>> ConnectionManager::switchToProtocol(VpnProtocol protocol, bool pin) {
  // Both refusals come before the generation is raised, so asking for an unavailable protocol does
  // not disturb the running connection.
  if (!multiResponse_) {
    co_return fail(QStringLiteral("NO_MULTI_PROFILE"), QStringLiteral("El cambio manual de protocolo no está disponible."));
  }
  QVector<ConnectionProfile> candidates;
  for (const auto& p : multiResponse_->profiles) {
    if (p.vpnProtocol() == protocol) candidates << p;
  }
  if (candidates.isEmpty()) {
    co_return Failure{AppError(QStringLiteral("PROTOCOL_NOT_AVAILABLE"), QStringLiteral("El protocolo seleccionado no está disponible."),
                               nlohmann::ordered_json::object({{"protocol", vpnProtocolName(protocol).toStdString()}}))};
  }
  const auto alive = alive_;
  // Kept so that tryRestorePrevious can go back to this transport if the requested one fails.
  const std::optional<ConnectionProfile> previous = activeProfile_;
  SwitchGuard guard(*this);
  // Overtakes a connect or reconnect still in progress, which would otherwise publish over this
  // switch.
  const std::uint64_t g = ++generation_;
  retryTimer_.cancel();
  healthMonitor_.stopMonitoring();
  multiNegotiator_.stopUpgradeLoop();
  publish({.status = TunnelStatus::reconnecting, .negotiationMessageKey = ConnectionStatusMessage::switchingProtocol});

  Result<ConnectionProfile> negotiated = co_await multiNegotiator_.negotiate(byPriority(candidates), cancelToken(g));
  if (superseded(g)) {
    std::shared_ptr<TunnelEngine> broughtUp = engineOf(negotiated);
    co_return co_await abandon(alive, broughtUp);
  }
  if (negotiated.isFailure()) {
    // Even when the old transport comes back the call returns the failure, so the caller knows the
    // requested protocol is not in use.
    const bool restored = co_await tryRestorePrevious(previous, g);
    if (!*alive || superseded(g)) co_return Failure{negotiated.error()};
    if (!restored) {
      // The loop was stopped above. Once restarted it makes no attempt until the state is
      // connected, because beforeUpgradeAttempt refuses.
      if (multiResponse_ && activeProfile_) startUpgradeLoop(*activeProfile_);
      publish({.status = TunnelStatus::failed, .error = negotiated.error()});
    }
    co_return Failure{negotiated.error()};
  }
  // Switching without a pin also clears an earlier one, both here and in the store.
  pinnedProtocol_ = pin ? std::optional<VpnProtocol>(protocol) : std::nullopt;
  fireAndForget(configCache_.savePinnedProtocol(pinnedProtocol_));
  // The upgrade loop is left stopped even without a pin, so it does not move the user off the
  // protocol just chosen.
  co_await applyProfile(negotiated.value(), false);
  if (superseded(g)) co_return supersededFailure();
  // An absent pin alone would keep the old one in the state, so removal needs the explicit flag.
  const bool declared = declararConectado({.pinnedProtocol = pinnedProtocol_, .clearPinnedProtocol = !pin});
  if (!declared) co_return Failure{*state_.error};
  // The switch may have overtaken a connect before that connect started its poll.
  if (!pollTimer_.active()) startStatusPolling();
  co_return Success{};
}

QCoro::Task<bool> ConnectionManager::tryRestorePrevious(std::optional<ConnectionProfile> previous, std::uint64_t g) {
  if (!previous) co_return false;
  // A list of one profile, so negotiation cannot settle on a different transport.
  const QVector<ConnectionProfile> only{*previous};
  Result<ConnectionProfile> negotiated = co_await multiNegotiator_.negotiate(only, cancelToken(g));
  if (superseded(g)) co_return false;
  if (negotiated.isFailure()) {
    Logger::warning(QStringLiteral("protocol switch: the previous transport could not be restored"));
    co_return false;
  }
  co_await applyProfile(negotiated.value());
  // False here also covers being overtaken; the caller tells the cases apart by checking the
  // generation itself.
  if (superseded(g)) co_return false;
  const bool declared = declararConectado();
  co_return declared;
}

QCoro::Task<std::optional<VpnProtocol>> ConnectionManager::setProtocolPin(bool pin) {
  const auto alive = alive_;
  std::optional<VpnProtocol> protocol;
  if (pin) {
    // The protocol to pin is looked up from the most current source to the oldest: active profile,
    // state, stored pin, last success. This lets a pin be set while disconnected.
    if (activeProfile_) protocol = activeProfile_->vpnProtocol();
    if (!protocol) protocol = state_.protocol;
    if (!protocol) protocol = configCache_.getPinnedProtocol();
    if (!protocol) protocol = co_await configCache_.getLastSuccessfulProtocol();
    // With nothing to pin the call ends before any change, so an existing pin stays.
    if (!*alive || !protocol) co_return std::nullopt;
  }
  pinnedProtocol_ = protocol;
  // When unpinning, protocol is empty and this removes the stored key.
  co_await configCache_.savePinnedProtocol(protocol);
  if (!*alive) co_return protocol;
  if (protocol) {
    // A pinned connection must not be moved to another protocol. Unpinning restarts the loop, but
    // only for a live multi-profile connection.
    multiNegotiator_.stopUpgradeLoop();
  } else if (state_.status == TunnelStatus::connected && multiResponse_ && activeProfile_) {
    startUpgradeLoop(*activeProfile_);
  }
  publish({.pinnedProtocol = protocol, .clearPinnedProtocol = !protocol});
  co_return protocol;
}

QCoro::Task<void> ConnectionManager::refreshStatus() {
  const auto alive = alive_;
  // Held by value, so the list and its engines stay valid across the waits below.
  const auto engines = resolver_.activeEngines();
  for (const auto& engine : engines) {
    auto* wireguard = dynamic_cast<WireGuardPluginEngine*>(engine.get());
    if (!wireguard) continue;
    // An exception from one engine is dropped so that the remaining engines are still refreshed.
    try {
      co_await wireguard->refreshStatus();
    } catch (...) {
    }
    if (!*alive) co_return;
  }
}

}  // namespace tarnek
