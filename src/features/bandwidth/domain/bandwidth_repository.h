/*
 * Separates the users of the data usage from the way it is fetched, with the outcome delivered as
 * a Result.
 */
#pragma once

#include <QCoro/QCoroTask>

#include "core/utils/result.h"
#include "features/bandwidth/data/bandwidth_dtos.h"

namespace tarnek {

class BandwidthRepository {
 public:
  virtual ~BandwidthRepository() = default;
  // GET /bandwidth/usage.
  virtual QCoro::Task<Result<BandwidthUsageDto>> getUsage() = 0;
};

}  // namespace tarnek
