/*
 * Declares a small store over two key-value boxes that it borrows rather than owns, with an
 * injectable clock for the saved time.
 */
#pragma once

#include <QDateTime>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/storage/key_value_box.h"
#include "core/tunnel/tunnel_types.h"

namespace tarnek {

// What the client remembers between connections: the last protocol that connected and the one
// the user pinned, in the config_cache box.
class ConfigCache {
 public:
  using Clock = std::function<QDateTime()>;
  // Both boxes are held by reference and must outlive this object. The default clock gives local
  // time, which is the form the timestamp is written in.
  ConfigCache(KeyValueBox& configCache, KeyValueBox& connectionProfileCache,
              Clock now = [] { return QDateTime::currentDateTime(); })
      : config_(configCache), profiles_(connectionProfileCache), now_(std::move(now)) {}

  // These are the stored key names: changing one makes values saved under the old name
  // unreachable.
  static inline const QString kLastProtocol = QStringLiteral("last_successful_protocol");
  static inline const QString kLastProtocolAt = QStringLiteral("last_successful_protocol_at");
  static inline const QString kPinnedProtocol = QStringLiteral("pinned_protocol");

  QCoro::Task<Result<void>> saveLastSuccessfulProtocol(VpnProtocol protocol);
  QCoro::Task<std::optional<VpnProtocol>> getLastSuccessfulProtocol();
  std::optional<VpnProtocol> getPinnedProtocol() const;
  QCoro::Task<Result<void>> savePinnedProtocol(std::optional<VpnProtocol> protocol);
  QCoro::Task<Result<void>> clearAll();

 private:
  KeyValueBox& config_;
  KeyValueBox& profiles_;
  Clock now_;
};

}  // namespace tarnek
