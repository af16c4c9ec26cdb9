/*
 * Finds a working transport among connection profiles and later tries to move to a better one.
 * negotiate() goes through the profiles by priority and notes failures in blockedAt_, so that
 * later calls pass over them for a while. startUpgradeLoop() sets timed runs of tryUpgrade(),
 * which gives up the current tunnel for a candidate and tries to restore it if none connects. Both
 * use tryProfile(), which first takes down the tunnel in activeEngine_ if it belongs to another
 * engine. Destruction is noticed through alive_, a stopped or replaced loop through upgradeEpoch_.
 */
#include "features/connection/domain/multi_transport_negotiator.h"

#include <algorithm>

#include "core/async/tasks.h"
#include "core/platform/session_key_ring.h"
#include "core/platform/vpn_permission.h"
#include "core/tunnel/tunnel_engine_factory.h"
#include "core/utils/logger.h"

namespace tarnek {

namespace {

QVector<ConnectionProfile> byPriority(QVector<ConnectionProfile> profiles) {
  // The lowest number comes first; the stable sort keeps profiles of equal priority in the order
  // they were given.
  std::stable_sort(profiles.begin(), profiles.end(),
                   [](const ConnectionProfile& a, const ConnectionProfile& b) { return a.priority < b.priority; });
  return profiles;
}

}  // namespace

// An empty supportsProtocol or permissionGranted is replaced by the platform's own check, so both
// can be called later without testing them.
MultiTransportNegotiator::MultiTransportNegotiator(TunnelEngineResolver& resolver, SecureKeyStorage& keyStorage,
                                                   Scheduler& scheduler, SupportsProtocol supportsProtocol,
                                                   PermissionCheck permissionGranted)
    : resolver_(resolver),
      keyStorage_(keyStorage),
      scheduler_(scheduler),
      supportsProtocol_(supportsProtocol ? std::move(supportsProtocol)
                                         : SupportsProtocol([](VpnProtocol p) {
                                             return TunnelEngineFactory::supportsProtocol(p);
                                           })),
      permissionGranted_(permissionGranted ? std::move(permissionGranted)
                                           : PermissionCheck([] { return VpnPermission::isGranted(); })) {}

MultiTransportNegotiator::~MultiTransportNegotiator() {
  *alive_ = false;
  upgradeTimer_.cancel();
}

// Also the key of blockedAt_, so profiles with the same protocol and transport share one cooldown.
QString MultiTransportNegotiator::label(const ConnectionProfile& profile) {
  return profile.protocol + QLatin1Char('/') + profile.transport;
}

// Entries are not removed when they expire; their age is compared on the monotonic clock, which
// changes to the wall clock do not affect. At exactly kCooldown the transport is free again.
bool MultiTransportNegotiator::cooling(const QString& name) const {
  const auto it = blockedAt_.constFind(name);
  return it != blockedAt_.constEnd() && scheduler_.monotonic() - *it < kCooldown;
}

QCoro::Task<void> MultiTransportNegotiator::tearDownOther(std::shared_ptr<TunnelEngine> engine) {
  if (!activeEngine_ || activeEngine_ == engine) co_return;
  const auto alive = alive_;
  // activeEngine_ is emptied before the wait, so it does not name an engine that is being taken
  // down, even if the disconnect throws.
  auto other = std::exchange(activeEngine_, nullptr);
  try {
    co_await other->disconnect();
  } catch (...) {
    detail::logLostException("negotiator teardown");
  }
  if (!*alive) co_return;
  co_await scheduler_.sleep(kTeardownPause);
}

// An empty optional means no answer: a timeout, an exception or a destroyed negotiator. A Failure
// carries a real error from the key, the profile or the engine.
QCoro::Task<std::optional<Result<void>>> MultiTransportNegotiator::tryProfile(std::shared_ptr<TunnelEngine> engine,
                                                                              ConnectionProfile profile) {
  const auto alive = alive_;
  try {
    Result<QString> key = co_await readTunnelPrivateKey(keyStorage_);
    if (!*alive) co_return std::nullopt;
    if (key.isFailure()) co_return Result<void>(Failure{key.error()});
    Result<TunnelConfig> config = profile.toTunnelConfig(key.value());
    if (config.isFailure()) co_return Result<void>(Failure{config.error()});
    // Done only once key and configuration are good, so an unusable profile does not cost the
    // tunnel that is up.
    co_await tearDownOther(engine);
    if (!*alive) co_return std::nullopt;
    auto answered = co_await withTimeout(scheduler_, engine->connect(config.value()), kConnectLimit);
    if (!answered) co_return std::nullopt;
    co_return std::move(*answered);
  } catch (...) {
    detail::logLostException("negotiator try");
  }
  co_return std::nullopt;
}

QCoro::Task<Result<ConnectionProfile>> MultiTransportNegotiator::negotiate(QVector<ConnectionProfile> profiles,
                                                                           CancelToken cancel) {
  const auto alive = alive_;
  QVector<ConnectionProfile> supported;
  for (const auto& p : profiles) {
    if (supportsProtocol_(p.vpnProtocol())) supported << p;
  }
  // If the check rejects every profile, all of them are tried anyway rather than failing without
  // an attempt.
  if (supported.isEmpty()) supported = profiles;
  const QVector<ConnectionProfile> ordered = byPriority(supported);

  messages_.publish(QStringLiteral("Negociando transporte..."));

  QVector<ConnectionProfile> fresh;
  QVector<ConnectionProfile> coolingOnes;
  for (const auto& p : ordered) (cooling(label(p)) ? coolingOnes : fresh) << p;
  // With A, B and C in priority order and A cooling, B and C are tried and A is reported as
  // skipped with attempt 0. If all three are cooling, all are tried in order and none is reported
  // as skipped.
  const QVector<ConnectionProfile> toTry = fresh.isEmpty() ? ordered : fresh;
  if (!fresh.isEmpty()) {
    for (const auto& p : coolingOnes) {
      steps_.publish({p.vpnProtocol(), label(p), 0, NegotiationReason::skippedCooldown, std::nullopt});
    }
  }

  std::optional<AppError> permissionError;
  std::optional<VpnProtocol> previous;
  int attempt = 0;
  for (const ConnectionProfile& profile : toTry) {
    if (isCancelled(cancel)) co_return supersededFailure();
    ++attempt;
    const QString name = label(profile);
    messages_.publish(QStringLiteral("Intentando ") + name + QStringLiteral("..."));
    steps_.publish({profile.vpnProtocol(), name, attempt,
                    attempt == 1 ? NegotiationReason::initial : NegotiationReason::previousFailed, previous});
    previous = profile.vpnProtocol();

    auto engine = resolver_.resolve(profile.vpnProtocol());
    const std::optional<Result<void>> outcome = co_await tryProfile(engine, profile);
    if (!*alive) co_return supersededFailure();
    if (outcome && outcome->isSuccess()) {
      messages_.publish(QStringLiteral("Conectado via ") + name);
      blockedAt_.remove(name);
      activeEngine_ = engine;
      co_return Success{profile};
    }
    // Read once before the disconnect, so the cooldown entry and the return below agree even if
    // the caller cancels during that wait.
    const bool cancelled = isCancelled(cancel);
    if (outcome && outcome->error().code() == QLatin1String("TUNNEL_PERMISSION_DENIED")) permissionError = outcome->error();
    // A try cut short by the caller says nothing about the transport.
    if (!cancelled) blockedAt_.insert(name, scheduler_.monotonic());
    co_await engine->disconnect();
    if (!*alive || cancelled) co_return supersededFailure();
    // Without the permission the remaining profiles are not tried, and this failure is returned
    // even if a permission error was stored before.
    const bool granted = co_await permissionGranted_();
    if (!*alive) co_return supersededFailure();
    if (!granted) co_return fail(QStringLiteral("VPN_SLOT_UNAVAILABLE"), QString());
  }
  if (isCancelled(cancel)) co_return supersededFailure();
  if (permissionError) co_return Failure{*permissionError};
  messages_.publish(QStringLiteral("No se pudo conectar a ningún transporte"));
  co_return fail(QStringLiteral("ALL_TRANSPORTS_FAILED"), QStringLiteral("No se pudo conectar con ningún transporte disponible"));
}

void MultiTransportNegotiator::startUpgradeLoop(QVector<ConnectionProfile> profiles, ConnectionProfile current,
                                                UpgradeHooks hooks) {
  upgradeTimer_.cancel();
  // Makes attempts of an earlier loop stale: if that loop held epoch 1 and this one gets 2, a run
  // still waiting under 1 no longer reschedules or reports an upgrade.
  ++upgradeEpoch_;
  backoff_ = kFirstBackoff;
  scheduleUpgrade(std::move(profiles), std::move(current), std::move(hooks), upgradeEpoch_);
}

void MultiTransportNegotiator::stopUpgradeLoop() {
  upgradeTimer_.cancel();
  ++upgradeEpoch_;
}

void MultiTransportNegotiator::scheduleUpgrade(QVector<ConnectionProfile> profiles, ConnectionProfile current,
                                               UpgradeHooks hooks, std::uint64_t epoch) {
  const bool better = std::any_of(profiles.cbegin(), profiles.cend(),
                                  [&](const ConnectionProfile& p) { return p.priority < current.priority; });
  // Nothing ranks above the current profile, so the loop ends here without a timer.
  if (!better) {
    upgradeTimer_.cancel();
    return;
  }
  // The callback owns copies of its arguments but only a plain pointer to the negotiator, which is
  // why the destructor cancels the timer.
  upgradeTimer_ = scheduler_.singleShot(backoff_, [this, profiles, current, hooks, epoch] {
    fireAndForget(runUpgradeAttempt(profiles, current, hooks, epoch));
  });
}

QCoro::Task<void> MultiTransportNegotiator::runUpgradeAttempt(QVector<ConnectionProfile> profiles,
                                                              ConnectionProfile current, UpgradeHooks hooks,
                                                              std::uint64_t epoch) {
  if (epoch != upgradeEpoch_) co_return;
  if (hooks.beforeAttempt && !hooks.beforeAttempt()) {
    // A refusal by beforeAttempt is not a failed try: the next run waits the same backoff, and
    // afterAttempt is not called.
    scheduleUpgrade(std::move(profiles), std::move(current), std::move(hooks), epoch);
    co_return;
  }
  const auto alive = alive_;
  // alive is tested first, so upgradeEpoch_ is not read once the negotiator is gone.
  const CancelToken stale = [this, alive, epoch] { return !*alive || epoch != upgradeEpoch_; };
  Result<ConnectionProfile> result = co_await tryUpgrade(profiles, current, stale);
  if (!*alive) co_return;
  if (!stale()) {
    if (result.isSuccess()) {
      try {
        // A success sets no new timer; going on from the new profile takes another
        // startUpgradeLoop().
        if (hooks.onUpgraded) co_await hooks.onUpgraded(result.value());
      } catch (...) {
        detail::logLostException("upgrade handler");
      }
    } else {
      // Each failure doubles the wait up to kMaxBackoff: a first wait of t is followed by 2t, then
      // 4t.
      backoff_ = std::min(backoff_ * 2, kMaxBackoff);
      scheduleUpgrade(profiles, current, hooks, epoch);
    }
  }
  if (!*alive) co_return;
  // Pairs with a beforeAttempt that agreed, so it also runs when the loop was stopped during the
  // attempt.
  if (hooks.afterAttempt) hooks.afterAttempt();
}

QCoro::Task<Result<ConnectionProfile>> MultiTransportNegotiator::tryUpgrade(QVector<ConnectionProfile> profiles,
                                                                            ConnectionProfile current,
                                                                            CancelToken cancel) {
  const auto alive = alive_;
  QVector<ConnectionProfile> better;
  for (const auto& p : profiles) {
    if (p.priority < current.priority && supportsProtocol_(p.vpnProtocol())) better << p;
  }
  if (better.isEmpty()) {
    co_return fail(QStringLiteral("NO_UPGRADE_AVAILABLE"), QStringLiteral("Ya estás usando el mejor transporte disponible"));
  }
  // Kept here because tryProfile() empties activeEngine_ when a candidate uses another engine.
  const auto previous = activeEngine_;
  for (const ConnectionProfile& candidate : byPriority(better)) {
    if (isCancelled(cancel)) co_return supersededFailure();
    auto engine = resolver_.resolve(candidate.vpnProtocol());
    const std::optional<Result<void>> outcome = co_await tryProfile(engine, candidate);
    if (!*alive) co_return supersededFailure();
    if (outcome && outcome->isSuccess()) {
      activeEngine_ = engine;
      co_return Success{candidate};
    }
    co_await engine->disconnect();
    if (!*alive) co_return supersededFailure();
  }
  // Checked before the restore, so a superseded upgrade does not bring the old transport back up.
  if (isCancelled(cancel)) co_return supersededFailure();
  co_await restorePrevious(previous, current);
  co_return fail(QStringLiteral("UPGRADE_FAILED"), QStringLiteral("No se pudo mejorar el transporte actual"));
}

// Reconnects the profile that was in use before the upgrade, through the same tryProfile() path
// with its time limit. A failure is only logged, since the caller returns UPGRADE_FAILED either
// way.
QCoro::Task<void> MultiTransportNegotiator::restorePrevious(std::shared_ptr<TunnelEngine> previous,
                                                            ConnectionProfile current) {
  // Also when the candidate ran on the same engine: what counts is that it is no longer up.
  if (!previous || previous->currentStatus() == TunnelStatus::connected) co_return;
  const auto alive = alive_;
  const std::optional<Result<void>> outcome = co_await tryProfile(previous, current);
  if (!*alive) co_return;
  if (outcome && outcome->isSuccess()) {
    activeEngine_ = previous;
  } else {
    Logger::warning(QStringLiteral("upgrade: the previous transport could not be restored"));
  }
}

}  // namespace tarnek
