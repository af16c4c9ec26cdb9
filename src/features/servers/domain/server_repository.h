#pragma once

#include <QVector>
#include <QCoro/QCoroTask>

#include "core/utils/result.h"
#include "features/servers/data/server_dtos.h"

namespace tarnek {

class ServerRepository {
 public:
  virtual ~ServerRepository() = default;
  // GET /servers?sort=<sort>; the list in the service's order.
  virtual QCoro::Task<Result<QVector<ServerDto>>> getServers(QString sort) = 0;
};

}  // namespace tarnek
