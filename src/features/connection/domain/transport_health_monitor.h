#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/broadcast.h"
#include "core/async/scheduler.h"
#include "features/connection/data/connection_records.h"

namespace tarnek {

// How one TCP probe ended.
enum class ProbeOutcome { connected, socketError, timedOut, otherError };

// Opens a TCP connection to host:port, closes it at once and reports how that went; sends
// nothing. Replaceable so that tests never reach a real address.
using TcpProbe = std::function<QCoro::Task<ProbeOutcome>(QString host, int port, Millis timeout)>;

// The real probe on QTcpSocket, its time limit on `scheduler`.
TcpProbe qtTcpProbe(Scheduler& scheduler);

// Watches a multi-profile connection from outside: a TCP probe of the endpoint's port 9090 at
// the interval the service asked for, with the count of failures in a row.
class TransportHealthMonitor {
 public:
  static constexpr int kProbePort = 9090;

  explicit TransportHealthMonitor(Scheduler& scheduler, TcpProbe probe = {});
  ~TransportHealthMonitor();
  TransportHealthMonitor(const TransportHealthMonitor&) = delete;
  TransportHealthMonitor& operator=(const TransportHealthMonitor&) = delete;

  void startMonitoring(HealthCheckConfig config, QString host);
  void stopMonitoring();
  QCoro::Task<TransportHealthStatus> checkHealth();
  Broadcast<TransportHealthStatus>& healthStream() { return controller_; }
  bool isMonitoring() const { return timer_.active(); }

  // A trailing "/" with one to three digits removed: "10.8.0.1/32" -> "10.8.0.1".
  static QString probeHost(const QString& host);

 private:
  QCoro::Task<void> runCheck();

  Scheduler& scheduler_;
  TcpProbe probe_;
  TimerHandle timer_;
  std::optional<HealthCheckConfig> config_;
  std::optional<QString> host_;
  int consecutiveFailures_ = 0;
  // Bumped by every start and stop: a probe of an earlier run neither counts nor publishes.
  std::uint64_t epoch_ = 0;
  Broadcast<TransportHealthStatus> controller_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek
