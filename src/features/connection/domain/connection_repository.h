#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

#include "core/utils/result.h"
#include "features/connection/data/connection_records.h"

namespace tarnek {

// A connection session with the service. Every operation answers a Result; none throws for a
// network, HTTP or reply-reading failure (an unreadable reply is INTERNAL_ERROR).
class ConnectionRepository {
 public:
  virtual ~ConnectionRepository() = default;

  virtual QCoro::Task<Result<ConnectionConfig>> connect(SessionRequest request) = 0;
  virtual QCoro::Task<Result<MultiProfileConnectResponse>> connectMultiProfile(SessionRequest request) = 0;
  virtual QCoro::Task<Result<DisconnectResult>> disconnect(QString connectionId, QString deviceId) = 0;
  // No query string at all when there is no device id.
  virtual QCoro::Task<Result<ConnectionStatus>> getStatus(std::optional<QString> deviceId) = 0;
};

}  // namespace tarnek
