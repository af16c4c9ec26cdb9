/*
 * Drives a WireGuard tunnel through the plug-in and publishes its status and byte counts. A
 * connection attempt clears what ran before, starts the tunnel, waits for a connected stage and
 * then looks for proof of traffic before it reports success. Stage reports feed the status stream,
 * which wakes the waiting attempt, and they also start and stop the statistics ticker. A newer
 * connect or a disconnect overtakes a running attempt, which then ends without changing the
 * status. Coroutines hold a life token and test it after awaits, because the engine may be
 * destroyed while they are suspended.
 */
#include "core/tunnel/engines/wireguard_plugin_engine.h"

#include <coroutine>
#include <exception>

#include "core/async/tasks.h"
#include "core/tunnel/wireguard_config.h"

namespace tarnek {

namespace {

const QString kServiceName = QStringLiteral("wg0");

// Statuses that settle a wait for the tunnel; connecting, reconnecting and disconnecting keep it
// waiting.
bool isTerminal(TunnelStatus s) {
  return s == TunnelStatus::connected || s == TunnelStatus::failed || s == TunnelStatus::disconnected;
}

// Zero is a valid reading. Text that is not a number, exceeds 64 bits or is negative gives
// nothing, so the caller keeps its old value.
std::optional<std::int64_t> readCounter(const QString& text) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  if (!ok || v < 0) return std::nullopt;
  return v;
}

}  // namespace

TunnelStatus mapWireGuardStage(const QString& stage) {
  const QString s = stage.toLower();
  const auto has = [&](const char* part) { return s.contains(QLatin1String(part)); };
  // The order of the tests matters because names contain each other: "disconnected" contains
  // "connected", hence the "dis" guard, and "disconnecting" and "reconnecting" both contain
  // "connecting", so they are tested before it. "waitingConnection" falls through to "waiting" and
  // gives connecting. An unknown name counts as disconnected.
  if (has("connected") && !has("dis")) return TunnelStatus::connected;
  if (has("disconnecting")) return TunnelStatus::disconnecting;
  if (has("exiting")) return TunnelStatus::disconnecting;
  if (has("reconnect")) return TunnelStatus::reconnecting;
  if (has("connecting")) return TunnelStatus::connecting;
  if (has("waiting") || has("auth") || has("prepar")) return TunnelStatus::connecting;
  if (has("denied") || has("noconnection")) return TunnelStatus::failed;
  return TunnelStatus::disconnected;
}

bool isPermissionDeniedText(const QString& text) {
  const QString s = text.toLower();
  for (const char* part : {"denied", "permission", "consent", "not prepared", "user cancel", "cancelled", "canceled"}) {
    if (s.contains(QLatin1String(part))) return true;
  }
  return false;
}

QString WireGuardPluginEngine::handshakeTimeoutMessage() {
  return QStringLiteral("WireGuard no completó el handshake (posible bloqueo de red/DPI).");
}

QString WireGuardPluginEngine::permissionDeniedMessage() {
  return QStringLiteral("Permiso de VPN denegado. Toca reintentar y acepta el aviso del sistema.");
}

// Waits for the first terminal status emitted after it was armed, at most `limit`.
struct WireGuardPluginEngine::StageWait {
  // Statuses seen before this is set are ignored, so the end of a previous tunnel cannot settle
  // the new wait.
  bool armed = false;
  bool done = false;
  bool connected = false;
  std::coroutine_handle<> waiter;
  Subscription subscription;
  TimerHandle timer;

  // The first outcome wins; a later status or the timer changes nothing. The waiter is resumed
  // through the event loop, so `connect` does not continue inside the status publication or timer
  // callback that ended the wait.
  void finish(bool ok) {
    if (done) return;
    done = true;
    connected = ok;
    timer.cancel();
    if (auto h = std::exchange(waiter, nullptr)) postToLoop([h] { h.resume(); });
  }

  struct Awaiter {
    std::shared_ptr<StageWait> w;
    // The outcome may arrive before anyone awaits it, for example while the configuration is being
    // hardened. The coroutine then goes on at once instead of suspending with nothing left to wake
    // it.
    bool await_ready() const noexcept { return w->done; }
    void await_suspend(std::coroutine_handle<> h) { w->waiter = h; }
    bool await_resume() const noexcept { return w->connected; }
  };
};

WireGuardPluginEngine::WireGuardPluginEngine(std::shared_ptr<WireGuardTunnelPlugin> plugin,
                                             std::shared_ptr<WireGuardHostTools> host, Options options)
    : plugin_(std::move(plugin)), host_(std::move(host)), options_(std::move(options)) {
  stageSubscription_ = plugin_->stageReports().subscribe([this](const QString& stage) { onStage(stage); });
}

WireGuardPluginEngine::~WireGuardPluginEngine() {
  stageSubscription_.reset();
  tickTimer_.cancel();
}

void WireGuardPluginEngine::setStatus(TunnelStatus status) {
  // Stored before publishing, so a subscriber that asks for the current status sees the new one.
  // Repeated statuses are published again.
  status_ = status;
  statusStream_.publish(status);
}

void WireGuardPluginEngine::onStage(const QString& stage) {
  const TunnelStatus mapped = mapWireGuardStage(stage);
  setStatus(mapped);
  if (mapped == TunnelStatus::connected) startStatsTicker();
  if (mapped == TunnelStatus::disconnected || mapped == TunnelStatus::failed) stopStatsTicker();
}

// Publishes the failed status, then picks the error: a text such as "user cancelled" gets the
// fixed permission message, other texts are passed on unchanged.
Result<void> WireGuardPluginEngine::failWith(const QString& errorText) {
  setStatus(TunnelStatus::failed);
  if (isPermissionDeniedText(errorText)) {
    return fail(QStringLiteral("TUNNEL_PERMISSION_DENIED"), permissionDeniedMessage());
  }
  return fail(QStringLiteral("TUNNEL_CONNECT_FAILED"), errorText);
}

QCoro::Task<Result<void>> WireGuardPluginEngine::connect(TunnelConfig config) {
  const auto alive = life_.token();
  const std::uint64_t attempt = life_.beginAttempt();
  // A connect given up by its caller answers without touching a newer attempt's tunnel.
  const auto superseded = [&] { return !*alive || !life_.isCurrent(attempt); };
  const auto quietFailure = [] {
    return Result<void>(fail(QStringLiteral("TUNNEL_CONNECT_FAILED"),
                             QStringLiteral("El intento de conexión fue reemplazado por otro.")));
  };

  if (auto valid = validateWireGuardFields(config); valid.isFailure()) {
    // Listeners see an attempt begin and fail, although the plug-in has not been touched.
    setStatus(TunnelStatus::connecting);
    setStatus(TunnelStatus::failed);
    co_return valid;
  }

  std::optional<QString> errorText;
  try {
    // An initialized plug-in may still hold a tunnel from an earlier attempt. The result of the
    // stop is ignored, so having nothing to stop does not block the new connection.
    if (initialized_) {
      auto stopped = co_await plugin_->stop();
      (void)stopped;
      if (superseded()) co_return quietFailure();
    }
    co_await host_->purgeStaleService();
    if (superseded()) co_return quietFailure();
    if (!initialized_) {
      auto init = co_await plugin_->initialize(kServiceName, kServiceName);
      if (superseded()) co_return quietFailure();
      if (init.isFailure()) throw init.error();
      // Set only on success, so a failed initialization is tried again by the next connect.
      initialized_ = true;
    }
    setStatus(TunnelStatus::connecting);

    auto wait = std::make_shared<StageWait>();
    // The subscription and timer are stored inside the wait itself; a strong pointer in their
    // callbacks would form a cycle and keep it alive.
    std::weak_ptr<StageWait> weakWait = wait;
    wait->subscription = statusStream_.subscribe(
        [weakWait](const TunnelStatus& s) {
          auto w = weakWait.lock();
          if (w && w->armed && isTerminal(s)) w->finish(s == TunnelStatus::connected);
        },
        [weakWait] {
          if (auto w = weakWait.lock()) w->finish(false);
        });
    // The limit runs from here, so it covers the plug-in's start and the hardening too: if those
    // take 3 s of the default 8 s, 5 s remain for the connected stage.
    wait->timer = options_.scheduler->singleShot(options_.stageWait, [weakWait] {
      if (auto w = weakWait.lock()) w->finish(false);
    });

    WireGuardTunnelPlugin::StartRequest request{wireGuardEndpoint(config), buildWgQuickConfig(config),
                                                options_.applicationId};
    // Armed before the start is awaited, because the connected stage may be reported before that
    // call returns.
    wait->armed = true;
    auto started = co_await plugin_->start(std::move(request));
    if (superseded()) co_return quietFailure();
    if (started.isFailure()) throw started.error();

    co_await hardenActiveConfig();
    if (superseded()) co_return quietFailure();

    StageWait::Awaiter awaiter{wait};
    const bool reachedConnected = co_await awaiter;
    wait->subscription.reset();
    if (superseded()) co_return quietFailure();
    if (reachedConnected) {
      const bool usable = co_await verifyTunnelUsable(attempt);
      if (superseded()) co_return quietFailure();
      // The check can last seconds, and the tunnel may have dropped meanwhile, so the status is
      // tested again.
      if (usable && status_ == TunnelStatus::connected) co_return Success{};
    }
    // A missed connected stage and a tunnel without proof of traffic both end here. The failed
    // status follows the teardown, so stages reported while stopping do not replace it.
    co_await tearDown();
    if (superseded()) co_return quietFailure();
    setStatus(TunnelStatus::failed);
    co_return fail(QStringLiteral("TUNNEL_HANDSHAKE_TIMEOUT"), handshakeTimeoutMessage());
  } catch (const AppError& e) {
    errorText = e.message();
  } catch (const std::exception& e) {
    errorText = QString::fromUtf8(e.what());
  } catch (...) {
    errorText = QStringLiteral("Error desconocido del complemento WireGuard");
  }
  // The handlers meet here so that an error from an overtaken attempt does not mark the newer one
  // as failed.
  if (superseded()) co_return quietFailure();
  co_return failWith(*errorText);
}

// Received bytes or a successful probe prove the tunnel; sent bytes alone do not, since they need
// no answer from the peer. With the default 6000 ms window and 700 ms pause, instant checks run at
// 0, 700 and so on up to 5600 ms, nine in all. The deadline is tested only between passes, so a
// slow probe can run past it.
QCoro::Task<bool> WireGuardPluginEngine::verifyTunnelUsable(std::uint64_t attempt) {
  const auto alive = life_.token();
  const Millis deadline = options_.scheduler->monotonic() + options_.usableWindow;
  while (options_.scheduler->monotonic() < deadline) {
    if (!*alive || !life_.isCurrent(attempt)) co_return false;
    if (status_ == TunnelStatus::disconnected || status_ == TunnelStatus::failed) co_return false;
    co_await readAdapterBytes();
    if (!*alive) co_return false;
    if (receivedBytes_ > 0) co_return true;
    if (options_.probe) {
      bool reached = false;
      try {
        reached = co_await options_.probe();
      } catch (...) {
        reached = false;
      }
      if (!*alive) co_return false;
      if (reached) co_return true;
    }
    co_await options_.scheduler->sleep(options_.usableRetry);
  }
  co_return false;
}

QCoro::Task<void> WireGuardPluginEngine::readAdapterBytes() {
  const auto alive = life_.token();
  std::optional<QStringList> readings;
  try {
    readings = co_await host_->readAdapterCounters();
  } catch (...) {
    readings.reset();
  }
  // A missing reading keeps the last values, and the two counters are judged separately: with 500
  // received stored, a reading of 480 is ignored while a higher sent value is still taken.
  if (!*alive || !readings || readings->size() < 2) co_return;
  // Counters never go down while a connection lasts: lower or unreadable values are ignored.
  if (auto in = readCounter(readings->at(0)); in && *in >= receivedBytes_) receivedBytes_ = *in;
  if (auto out = readCounter(readings->at(1)); out && *out >= sentBytes_) sentBytes_ = *out;
}

void WireGuardPluginEngine::startStatsTicker() {
  // A repeated connected report, or one after a reconnection, keeps the first start time, so the
  // published duration does not jump back to zero.
  if (!connectedAt_) connectedAt_ = options_.scheduler->monotonic();
  if (!tickTimer_.active() && !disposed_) {
    tickTimer_ = options_.scheduler->periodic(options_.tickInterval, [this] { fireAndForget(tick()); });
  }
}

// The counters must return to zero here. Otherwise the next adapter's lower readings would be
// ignored, and old received bytes would pass as proof that a new tunnel works.
void WireGuardPluginEngine::stopStatsTicker() {
  tickTimer_.cancel();
  connectedAt_.reset();
  receivedBytes_ = 0;
  sentBytes_ = 0;
  tickCount_ = 0;
  host_->forgetAdapter();
  downDetector_.reset();
}

QCoro::Task<void> WireGuardPluginEngine::tick() {
  const auto alive = life_.token();
  if (status_ != TunnelStatus::connected || !connectedAt_) co_return;
  // When reads finish within their tick, counters are read on ticks 1, 3, 5 and the stage is
  // checked on ticks 3, 6, 9, which spares the host a tool run every second. Statistics are still
  // published on each connected tick.
  const int taken = tickCount_++;
  if (taken % 2 == 0) {
    co_await readAdapterBytes();
    if (!*alive) co_return;
  }
  if (tickCount_ % 3 == 0) {
    co_await checkTunnelAlive();
    if (!*alive) co_return;
  }
  // The awaits above may have seen the tunnel go down, which empties `connectedAt_`, so it is
  // tested again before use.
  if (status_ == TunnelStatus::connected && connectedAt_ && !statsStream_.isClosed()) {
    statsStream_.publish(ByteStats{receivedBytes_, sentBytes_, options_.scheduler->monotonic() - *connectedAt_});
  }
}

QCoro::Task<void> WireGuardPluginEngine::checkTunnelAlive() {
  const auto alive = life_.token();
  if (status_ != TunnelStatus::connected) co_return;
  // Starts as a failure, so an exception from the plug-in is handled like an unreadable stage.
  Result<QString> stage = fail(QStringLiteral("TUNNEL_CONNECT_FAILED"), QString());
  try {
    stage = co_await plugin_->stage();
  } catch (...) {
  }
  if (!*alive) co_return;
  if (stage.isFailure()) {
    // An unreadable stage says nothing about the tunnel, so it clears the down readings gathered
    // so far.
    downDetector_.reset();
    co_return;
  }
  const TunnelStatus mapped = mapWireGuardStage(stage.value());
  const bool down = mapped == TunnelStatus::disconnected || mapped == TunnelStatus::failed;
  if (downDetector_.registerReading(down) && status_ == TunnelStatus::connected) {
    setStatus(mapped);
    stopStatsTicker();
  }
}

QCoro::Task<void> WireGuardPluginEngine::refreshStatus() {
  const auto alive = life_.token();
  try {
    auto stage = co_await plugin_->stage();
    if (!*alive || stage.isFailure()) co_return;
    const TunnelStatus mapped = mapWireGuardStage(stage.value());
    if (mapped != status_) setStatus(mapped);
  } catch (...) {
  }
}

QCoro::Task<void> WireGuardPluginEngine::hardenActiveConfig() {
  const auto alive = life_.token();
  try {
    std::optional<QString> path = co_await host_->activeConfigPath();
    if (!*alive) co_return;
    if (path) {
      co_await host_->hardenConfig(*path);
      if (!*alive) co_return;
    }
    // The active file is passed as the one to keep; the sweep would otherwise be free to delete
    // the configuration in use.
    co_await host_->cleanLeftoverConfigs(path);
  } catch (...) {
  }
}

QCoro::Task<void> WireGuardPluginEngine::tearDown() {
  const auto alive = life_.token();
  try {
    auto stopped = co_await plugin_->stop();
    (void)stopped;
  } catch (...) {
  }
  if (!*alive) co_return;
  // A separate block, so that a stop that throws does not skip the removal of the service and its
  // files.
  try {
    co_await host_->purgeStaleService();
    if (!*alive) co_return;
    co_await host_->cleanLeftoverConfigs(std::nullopt);
  } catch (...) {
  }
}

QCoro::Task<void> WireGuardPluginEngine::disconnect() {
  // Taking a new attempt number overtakes a running `connect`, which then leaves the teardown to
  // this call. No status is set here; it follows from the plug-in's stage reports.
  life_.beginAttempt();
  co_await tearDown();
}

QCoro::Task<Result<void>> WireGuardPluginEngine::setProtocol(VpnProtocol) { co_return Success{}; }

QCoro::Task<void> WireGuardPluginEngine::ensurePermission() {
  try {
    auto answer = co_await plugin_->requestPermission();
    (void)answer;
  } catch (...) {
  }
}

void WireGuardPluginEngine::dispose() {
  // Set first, so that the ticker cannot be started again. The stage subscription is dropped
  // before the streams close, so no late report is published to a closed stream.
  disposed_ = true;
  stopStatsTicker();
  stageSubscription_.reset();
  statusStream_.close();
  statsStream_.close();
}

}  // namespace tarnek
