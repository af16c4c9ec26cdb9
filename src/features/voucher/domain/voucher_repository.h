#pragma once

#include <QCoro/QCoroTask>

#include "core/utils/result.h"
#include "features/voucher/data/voucher_dtos.h"

namespace tarnek {

class VoucherRepository {
 public:
  virtual ~VoucherRepository() = default;
  // POST /vouchers/redeem {code}, the code unchanged.
  virtual QCoro::Task<Result<RedeemResponse>> redeem(QString code) = 0;
};

}  // namespace tarnek
