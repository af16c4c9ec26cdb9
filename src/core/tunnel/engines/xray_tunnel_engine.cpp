/*
 * Drives Xray through a method channel: connect builds the client configuration, sends it with
 * startXray and reports the result as a status. Once connected, a periodic timer calls poll, which
 * turns each getXrayStats answer into a ByteStats event. The engine can be destroyed, or a newer
 * attempt begun, while a channel call is pending, so coroutines take a life token first and test
 * it before touching members again. disconnect supersedes a pending connect, and dispose ends the
 * timer and both streams.
 */
#include "core/tunnel/engines/xray_tunnel_engine.h"

#include <limits>
#include <stdexcept>

#include "core/async/tasks.h"

namespace tarnek {

namespace {
// Codes without a branch of their own, such as XRAY_ERROR, keep their code and get the general
// message on the last line.
Result<void> xrayFailure(const char* code) {
  const QString c = QLatin1String(code);
  if (c == QLatin1String("XRAY_CONFIG_MISSING")) {
    return fail(c, QStringLiteral("Se requiere la configuración de Xray para este transporte"));
  }
  if (c == QLatin1String("XRAY_START_FAILED")) return fail(c, QStringLiteral("No se pudo iniciar el proxy Xray"));
  return fail(c, QStringLiteral("Ocurrió un error inesperado al conectar con Xray."));
}
}  // namespace

QCoro::Task<Result<std::optional<json::Json>>> UnavailableXrayChannel::invoke(QString method, json::Json) {
  co_return fail(QStringLiteral("XRAY_CHANNEL_UNAVAILABLE"),
                 QStringLiteral("No hay servicio Xray nativo en esta plataforma (%1)").arg(method));
}

// A null channel is replaced by one that fails every call, so channel_ is never null and needs no
// check before use.
XrayTunnelEngine::XrayTunnelEngine(std::shared_ptr<NativeXrayChannel> channel, Options options)
    : channel_(channel ? std::move(channel) : std::make_shared<UnavailableXrayChannel>()),
      options_(std::move(options)) {}

void XrayTunnelEngine::updateStatus(TunnelStatus status) {
  status_ = status;
  statusStream_.publish(status);
}

QCoro::Task<Result<void>> XrayTunnelEngine::connect(TunnelConfig config) {
  const auto alive = life_.token();
  // The number taken here goes stale as soon as a later connect or disconnect begins, which is how
  // this attempt learns that it was overtaken.
  const auto attempt = life_.beginAttempt();
  try {
    updateStatus(TunnelStatus::connecting);
    if (!config.xray) {
      updateStatus(TunnelStatus::failed);
      co_return xrayFailure("XRAY_CONFIG_MISSING");
    }
    if (!options_.buildClientConfig) throw std::runtime_error("no Xray configuration builder");
    const json::Json clientConfig = options_.buildClientConfig(config.serverAddress, config.serverPort,
                                                               config.xray->sni, config.xray->uuid, config.xray->path);
    json::Json arguments = json::Json::object();
    arguments["config"] = XrayConfigBuilder::compactText(clientConfig);
    arguments["serverAddress"] = json::fromQString(config.serverAddress);
    arguments["serverPort"] = config.serverPort;
    arguments["socksPort"] = kSocksPort;
    arguments["dns"] = json::fromQString(config.dns);
    auto answer = co_await channel_->invoke(QStringLiteral("startXray"), std::move(arguments));
    // The token comes first because life_ is itself a member and may be gone. A superseded attempt
    // answers without setting a status, so it cannot overwrite that of its successor.
    if (!*alive || !life_.isCurrent(attempt)) co_return xrayFailure("XRAY_START_FAILED");
    // Only a JSON true counts as started. An empty answer, false or another type ends as
    // XRAY_START_FAILED, while a failed call leaves the try block and ends as XRAY_ERROR.
    if (answer.isSuccess() && answer.value() && answer.value()->is_boolean() && answer.value()->get<bool>()) {
      updateStatus(TunnelStatus::connected);
      startPoll();
      co_return Success{};
    }
    if (answer.isSuccess()) {
      updateStatus(TunnelStatus::failed);
      co_return xrayFailure("XRAY_START_FAILED");
    }
  } catch (...) {
  }
  // Both a caught exception and a failed answer arrive here, possibly after a wait, so the same
  // check is repeated before the status changes.
  if (!*alive || !life_.isCurrent(attempt)) co_return xrayFailure("XRAY_ERROR");
  updateStatus(TunnelStatus::failed);
  co_return xrayFailure("XRAY_ERROR");
}

void XrayTunnelEngine::startPoll() {
  pollTimer_ = options_.scheduler->periodic(options_.pollInterval, [this] { fireAndForget(poll()); });
}

QCoro::Task<void> XrayTunnelEngine::poll() {
  const auto alive = life_.token();
  try {
    auto answer = co_await channel_->invoke(QStringLiteral("getXrayStats"), json::Json());
    if (!*alive || answer.isFailure() || !answer.value() || !answer.value()->is_object()) co_return;
    const json::Json& map = *answer.value();
    // A missing or null counter reads as 0.
    const auto readOrZero = [&](const char* key) -> std::optional<std::int64_t> {
      if (!json::member(map, key) || json::member(map, key)->is_null()) return 0;
      return json::integer(map, key);
    };
    const auto in = readOrZero("bytesIn");
    const auto out = readOrZero("bytesOut");
    // Uptime is multiplied by 1000 for milliseconds, so readings above 9223372036854775 seconds
    // are dropped before the product can overflow.
    const auto uptime = readOrZero("uptimeSeconds");
    // A value that is not an integer spoils this reading only.
    if (!in || !out || !uptime || *uptime > std::numeric_limits<std::int64_t>::max() / 1000) co_return;
    statsStream_.publish(ByteStats{*in, *out, Millis(*uptime * 1000)});
  } catch (...) {
  }
}

QCoro::Task<void> XrayTunnelEngine::disconnect() {
  const auto alive = life_.token();
  // The number is not needed here; advancing it makes a connect still waiting for startXray answer
  // quietly.
  life_.beginAttempt();
  updateStatus(TunnelStatus::disconnecting);
  try {
    auto answer = co_await channel_->invoke(QStringLiteral("stopXray"), json::Json());
    (void)answer;
  } catch (...) {
  }
  if (!*alive) co_return;
  pollTimer_.cancel();
  updateStatus(TunnelStatus::disconnected);
}

void XrayTunnelEngine::dispose() {
  pollTimer_.cancel();
  statusStream_.close();
  statsStream_.close();
}

}  // namespace tarnek
