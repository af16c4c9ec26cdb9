#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/async/broadcast.h"
#include "core/utils/result.h"

namespace tarnek {

// The WireGuard tunnel plug-in's control side. Stages are reported by name: "connected",
// "connecting", "disconnecting", "disconnected", "waitingConnection", "authenticating",
// "reconnect", "noConnection", "preparing", "denied", "exiting".
// A refused permission fails with a message that says so ("permission denied", "user cancelled").
class WireGuardTunnelPlugin {
 public:
  struct StartRequest {
    QString serverAddress;  // "host:port"
    QString wgQuickConfig;  // holds the private key: never logged
    QString providerBundleIdentifier;
  };

  virtual ~WireGuardTunnelPlugin() = default;

  virtual QCoro::Task<Result<void>> initialize(QString localizedDescription, QString win32ServiceName) = 0;
  virtual QCoro::Task<Result<void>> start(StartRequest request) = 0;
  virtual QCoro::Task<Result<void>> stop() = 0;
  virtual QCoro::Task<Result<QString>> stage() = 0;
  virtual QCoro::Task<Result<bool>> requestPermission() = 0;
  virtual Broadcast<QString>& stageReports() = 0;
};

// What the engine asks of the machine around the plug-in: the active configuration file, its
// hardening, the adapter's byte counters, and removal of what an earlier run left behind.
class WireGuardHostTools {
 public:
  virtual ~WireGuardHostTools() = default;

  // Path of the tunnel's active configuration file, when one can be found.
  virtual QCoro::Task<std::optional<QString>> activeConfigPath() = 0;
  // Restricts the file to the system and administrators; the outcome is ignored.
  virtual QCoro::Task<void> hardenConfig(QString path) = 0;
  // Raw readings of the adapter's received and sent counters (two texts), or nothing.
  virtual QCoro::Task<std::optional<QStringList>> readAdapterCounters() = 0;
  // Forgets a cached adapter name.
  virtual void forgetAdapter() = 0;
  // Deletes leftover configuration files, sparing `keep`.
  virtual QCoro::Task<void> cleanLeftoverConfigs(std::optional<QString> keep) = 0;
  // Removes a tunnel service left installed by an earlier run.
  virtual QCoro::Task<void> purgeStaleService() = 0;
};

}  // namespace tarnek
