/*
 * Connects one TunnelConfig by trying protocols in turn on a shared engine until one succeeds.
 * negotiate() gives the cached protocol a short first try, then walks the steps from buildChain();
 * tryProtocol() turns each attempt, timeouts and exceptions included, into a Result. After a
 * failed chain step the engine is disconnected, and a success from the chain is cached for the
 * next run. The coroutines may outlive the object, so they keep a copy of alive_ and check it
 * after a wait before touching members.
 */
#include "features/connection/domain/connection_negotiator.h"

#include "core/async/tasks.h"

namespace tarnek {

ConnectionNegotiator::ConnectionNegotiator(std::shared_ptr<TunnelEngine> engine, ConfigCache& configCache,
                                           Scheduler& scheduler)
    : engine_(std::move(engine)), configCache_(configCache), scheduler_(scheduler) {}

// Suspended coroutines share this flag through their own shared_ptr, so on resuming they see false
// and return without using freed members.
ConnectionNegotiator::~ConnectionNegotiator() { *alive_ = false; }

QVector<NegotiationStep> ConnectionNegotiator::defaultChain() {
  return {{VpnProtocol::wireguard, Millis(10000), QStringLiteral("Conectando...")},
          {VpnProtocol::amneziaWg, Millis(10000), QStringLiteral("Intentando conexión ofuscada...")},
          {VpnProtocol::websocket, Millis(15000), QStringLiteral("Probando método seguro...")}};
}

// Matches names without regard to case and copies the default steps in the caller's order:
// {"WebSocket", "standard"} gives websocket with 15 s, then wireguard with 10 s. A list of only
// unknown names gives an empty chain, not the default one.
QVector<NegotiationStep> ConnectionNegotiator::buildChain(const std::optional<QStringList>& names) {
  const QVector<NegotiationStep> defaults = defaultChain();
  if (!names || names->isEmpty()) return defaults;
  QVector<NegotiationStep> chain;
  for (const QString& raw : *names) {
    const QString name = raw.toLower();
    std::optional<VpnProtocol> protocol;
    if (name == QLatin1String("standard") || name == QLatin1String("wireguard")) protocol = VpnProtocol::wireguard;
    if (name == QLatin1String("obfuscated_amnezia") || name == QLatin1String("amneziawg")) protocol = VpnProtocol::amneziaWg;
    if (name == QLatin1String("obfuscated_websocket") || name == QLatin1String("websocket")) protocol = VpnProtocol::websocket;
    if (!protocol) continue;
    for (const auto& step : defaults) {
      if (step.protocol == *protocol) chain << step;
    }
  }
  return chain;
}

QCoro::Task<Result<void>> ConnectionNegotiator::tryProtocol(VpnProtocol protocol, TunnelConfig config, Millis limit) {
  const auto alive = alive_;
  // Owning the engine here lets the disconnect after a timeout run even if the negotiator is
  // destroyed during the wait.
  const auto engine = engine_;
  try {
    co_await engine->setProtocol(protocol);
    if (!*alive) co_return supersededFailure();
    auto answered = co_await withTimeout(scheduler_, engine->connect(std::move(config)), limit);
    if (answered) co_return std::move(*answered);
    // An empty answer means the limit ran out, so the engine is disconnected before the next
    // protocol is set on it.
    co_await engine->disconnect();
    co_return fail(QStringLiteral("PROTOCOL_TIMEOUT"),
                   QStringLiteral("El protocolo %1 no respondió a tiempo.").arg(vpnProtocolName(protocol)));
  } catch (...) {
    detail::logLostException("single-profile try");
  }
  co_return fail(QStringLiteral("PROTOCOL_ERROR"),
                 QStringLiteral("Error al conectar con el protocolo %1.").arg(vpnProtocolName(protocol)));
}

QCoro::Task<Result<VpnProtocol>> ConnectionNegotiator::negotiate(TunnelConfig config,
                                                                 std::optional<QStringList> preferredFallbackChain,
                                                                 CancelToken cancel) {
  const auto alive = alive_;
  const std::optional<VpnProtocol> last = co_await configCache_.getLastSuccessfulProtocol();
  if (!*alive || isCancelled(cancel)) co_return supersededFailure();
  if (last) {
    messages_.publish(QStringLiteral("Reconectando con protocolo anterior..."));
    const Result<void> first = co_await tryProtocol(*last, config, kLastProtocolLimit);
    if (!*alive) co_return supersededFailure();
    if (first.isSuccess()) co_return Success{*last};
  }
  std::optional<AppError> permissionError;
  for (const NegotiationStep& step : buildChain(preferredFallbackChain)) {
    // Already tried above under the shorter limit. With wireguard as last and the default chain,
    // the connect limits add up to 8 + 10 + 15 = 33 s at worst.
    if (last && step.protocol == *last) continue;
    if (isCancelled(cancel)) co_return supersededFailure();
    messages_.publish(step.message);
    const Result<void> outcome = co_await tryProtocol(step.protocol, config, step.timeout);
    if (!*alive) co_return supersededFailure();
    if (outcome.isSuccess()) {
      co_await configCache_.saveLastSuccessfulProtocol(step.protocol);
      co_return Success{step.protocol};
    }
    // A denied permission does not end the chain; it is kept to be reported in place of the
    // generic failure if no later step connects.
    if (outcome.error().code() == QLatin1String("TUNNEL_PERMISSION_DENIED")) permissionError = outcome.error();
    co_await engine_->disconnect();
    if (!*alive) co_return supersededFailure();
  }
  if (isCancelled(cancel)) co_return supersededFailure();
  if (permissionError) co_return Failure{*permissionError};
  messages_.publish(QStringLiteral("No fue posible conectar."));
  co_return fail(QStringLiteral("ALL_PROTOCOLS_FAILED"),
                 QStringLiteral("No pudimos conectarte. Posible corte de internet o bloqueo activo."));
}

}  // namespace tarnek
