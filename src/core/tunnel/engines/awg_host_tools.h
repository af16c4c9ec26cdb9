#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/platform/process_runner.h"
#include "core/utils/result.h"

namespace tarnek {

// The tunnel's fixed name: the configuration file's base name, the service's suffix and the
// network adapter's name.
inline const QString kAmneziaWgTunnelName = QStringLiteral("tarnekawg");

// Two counter texts read as (received, sent); (-1, -1) unless both are integers.
std::pair<std::int64_t, std::int64_t> adapterBytesFrom(const QStringList& pieces);

// What the AmneziaWG engine asks of the machine: its configuration file (made, restricted,
// written, removed), whether the tunnel service runs, the adapter's byte counters, and removal
// of a service an earlier run left installed.
class AwgHostTools {
 public:
  virtual ~AwgHostTools() = default;

  // Where the configuration file lies (the path handed to the program).
  virtual QString configPath() const = 0;
  // The tunnel's name: the configuration file's base name and the adapter's name.
  virtual QString tunnelName() const { return kAmneziaWgTunnelName; }
  // Creates the folder and the file, empty and flushed; a leftover file is removed first.
  virtual Result<void> createConfigFile() = 0;
  // Restricts the file to the system and administrators; false when that cannot be had.
  virtual QCoro::Task<bool> restrictConfigFile() = 0;
  // Replaces the (restricted) file's content, flushed.
  virtual Result<void> writeConfigFile(const QByteArray& text) = 0;
  // Deletes the file; errors are ignored.
  virtual void removeConfigFile() = 0;
  // True when the tunnel service runs; any error counts as not running.
  virtual QCoro::Task<bool> serviceRunning() = 0;
  // Received and sent bytes of the tunnel's adapter; (-1, -1) when they cannot be read.
  virtual QCoro::Task<std::pair<std::int64_t, std::int64_t>> readAdapterBytes() = 0;
  // Removes a tunnel service left installed, running tools through `runner`; never throws.
  virtual QCoro::Task<void> purgeStaleService(std::shared_ptr<ProcessRunner> runner) = 0;
};

}  // namespace tarnek
