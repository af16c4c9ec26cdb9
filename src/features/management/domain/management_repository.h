#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>

#include "core/utils/result.h"
#include "features/management/data/management_dtos.h"

namespace tarnek {

// The seller's or administrator's access codes, seen as clients, at /manager/... Every
// operation answers a Result and never throws.
class ManagementRepository {
 public:
  virtual ~ManagementRepository() = default;
  // GET /manager/summary, then GET /manager/codes?page_size=500.
  virtual QCoro::Task<Result<ManagementOverviewDto>> getOverview() = 0;
  // The listed row with this id; NOT_FOUND when it is not among them.
  virtual QCoro::Task<Result<ManagedClientDto>> getClient(QString id) = 0;
  // POST /manager/codes {label (trimmed), data_quota_gb, duration_days: 30}.
  virtual QCoro::Task<Result<CreateVoucherResultDto>> createClient(QString name, std::int64_t gb) = 0;
  // POST /manager/codes/<id>/revoke.
  virtual QCoro::Task<Result<void>> revokeClient(QString id) = 0;
  // PATCH /manager/codes/<id>/allowance {data_quota_gb}, then the fresh client.
  virtual QCoro::Task<Result<ManagedClientDto>> setDataLimit(QString id, std::int64_t gb) = 0;
  // PATCH /manager/codes/<id>/label {label (trimmed)}, then the fresh client.
  virtual QCoro::Task<Result<ManagedClientDto>> renameClient(QString id, QString label) = 0;
};

}  // namespace tarnek
