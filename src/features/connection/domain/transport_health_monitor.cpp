/*
 * Opens a TCP connection to the endpoint at an interval and turns each result into a status that
 * carries the number of failures in a row. Starting runs one check at once and then one per timer
 * tick: runCheck awaits checkHealth, which awaits the probe, and then publishes the sample. Every
 * start and stop raises epoch_, and a check compares it with the value it began with, so a late
 * probe cannot disturb the run that followed.
 */
#include "features/connection/domain/transport_health_monitor.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <coroutine>

#include "core/async/tasks.h"
#include "core/utils/logger.h"
#include "features/connection/data/health_check_bounds.h"

namespace tarnek {

namespace {

// Completes on the first of: connected, a socket error, the time limit.
struct ProbeWait {
  // Shared by the signal handlers, the timer callback and the waiting coroutine, so whichever runs
  // last still finds it.
  struct Shared {
    std::optional<ProbeOutcome> outcome;
    std::coroutine_handle<> waiter;
    TimerHandle timer;
    // The first outcome wins: a timer firing after "connected" changes nothing. If this runs
    // before the coroutine suspends, there is no waiter to resume; await_ready then sees the
    // outcome and skips the suspension.
    void finish(ProbeOutcome o) {
      if (outcome) return;
      outcome = o;
      timer.cancel();
      // Resumed on a later turn: the waiter deletes the socket that may be emitting right now.
      if (auto h = std::exchange(waiter, nullptr)) postToLoop([h] { h.resume(); });
    }
  };
  std::shared_ptr<Shared> s;
  bool await_ready() const noexcept { return s->outcome.has_value(); }
  void await_suspend(std::coroutine_handle<> h) const { s->waiter = h; }
  ProbeOutcome await_resume() const noexcept { return *s->outcome; }
};

QCoro::Task<ProbeOutcome> probeWithSocket(Scheduler& scheduler, QString host, int port, Millis timeout) {
  auto socket = std::make_unique<QTcpSocket>();
  auto shared = std::make_shared<ProbeWait::Shared>();
  QObject::connect(socket.get(), &QTcpSocket::connected, [shared] { shared->finish(ProbeOutcome::connected); });
  QObject::connect(socket.get(), &QTcpSocket::errorOccurred,
                   [shared](QAbstractSocket::SocketError) { shared->finish(ProbeOutcome::socketError); });
  shared->timer = scheduler.singleShot(timeout, [shared] { shared->finish(ProbeOutcome::timedOut); });
  socket->connectToHost(host, static_cast<quint16>(port));
  ProbeWait wait{shared};
  const ProbeOutcome outcome = co_await wait;
  // QObject::disconnect, which detaches the handlers above and does not close the connection;
  // abort does that, without waiting for pending data.
  socket->disconnect();
  socket->abort();
  co_return outcome;
}

}  // namespace

TcpProbe qtTcpProbe(Scheduler& scheduler) {
  // The scheduler is captured by reference, so it must outlive the returned probe.
  return [&scheduler](QString host, int port, Millis timeout) {
    return probeWithSocket(scheduler, std::move(host), port, timeout);
  };
}

TransportHealthMonitor::TransportHealthMonitor(Scheduler& scheduler, TcpProbe probe)
    : scheduler_(scheduler), probe_(probe ? std::move(probe) : qtTcpProbe(scheduler)) {}

TransportHealthMonitor::~TransportHealthMonitor() { *alive_ = false; }

QString TransportHealthMonitor::probeHost(const QString& host) {
  static const QRegularExpression suffix(QStringLiteral("/\\d{1,3}$"));
  QString out = host;
  const auto match = suffix.match(out);
  if (match.hasMatch()) out.truncate(match.capturedStart());
  return out;
}

void TransportHealthMonitor::startMonitoring(HealthCheckConfig requested, QString host) {
  stopMonitoring();
  // Held within bounds here too, so no product below can overflow or wrap a timer.
  const HealthCheckConfig config = boundedHealthCheck(requested);
  config_ = config;
  host_ = probeHost(host);
  consecutiveFailures_ = 0;
  // The check reads config_ and host_ straight away, so both are set first. Ticks do not wait for
  // an earlier check to end.
  fireAndForget(runCheck());
  timer_ = scheduler_.periodic(Millis(config.intervalSeconds * 1000), [this] { fireAndForget(runCheck()); });
}

void TransportHealthMonitor::stopMonitoring() {
  timer_.cancel();
  ++epoch_;
  consecutiveFailures_ = 0;
  config_.reset();
  host_.reset();
}

QCoro::Task<void> TransportHealthMonitor::runCheck() {
  // Copied before the wait, so the flag can still be read once the monitor is gone; it is tested
  // before epoch_, which is a member.
  const auto alive = alive_;
  const std::uint64_t epoch = epoch_;
  const TransportHealthStatus sample = co_await checkHealth();
  if (!*alive || epoch != epoch_) co_return;
  controller_.publish(sample);
}

QCoro::Task<TransportHealthStatus> TransportHealthMonitor::checkHealth() {
  if (!host_ || !config_) co_return TransportHealthStatus{false, -1, 100, consecutiveFailures_};
  const auto alive = alive_;
  const std::uint64_t epoch = epoch_;
  // A stop during the wait resets config_, so the time limit and threshold used afterwards come
  // from this copy.
  const HealthCheckConfig config = *config_;
  const Millis started = scheduler_.monotonic();
  ProbeOutcome outcome = ProbeOutcome::otherError;
  try {
    outcome = co_await probe_(*host_, kProbePort, Millis(config.timeoutSeconds * 1000));
  } catch (...) {
    detail::logLostException("health probe");
  }
  const std::int64_t elapsed = (scheduler_.monotonic() - started).count();
  if (!*alive) co_return TransportHealthStatus{outcome == ProbeOutcome::connected, -1, 100, 0};
  // A probe begun before the latest start or stop reports its own outcome but leaves the count alone.
  const bool current = epoch == epoch_;
  if (outcome == ProbeOutcome::connected) {
    if (current) consecutiveFailures_ = 0;
    co_return TransportHealthStatus{true, elapsed, 0, current ? 0 : consecutiveFailures_};
  }
  // With a failThreshold of 3, failures 1 and 2 still report true and the third reports false. An
  // outdated probe adds one to its own report only.
  const int failures = current ? ++consecutiveFailures_ : consecutiveFailures_ + 1;
  std::int64_t latency = -1;
  if (outcome == ProbeOutcome::socketError) latency = elapsed;
  // A time-out reports the limit itself, so 5 s gives 5000; an exception leaves -1.
  if (outcome == ProbeOutcome::timedOut) latency = config.timeoutSeconds * 1000;
  co_return TransportHealthStatus{failures < config.failThreshold, latency, 100, failures};
}

}  // namespace tarnek
