/*
 * Lets callers fetch the wallet without depending on how the request is made.
 */
#pragma once

#include <QCoro/QCoroTask>

#include "core/utils/result.h"
#include "features/wallet/data/wallet_dtos.h"

namespace tarnek {

class WalletRepository {
 public:
  virtual ~WalletRepository() = default;
  // GET /wallet.
  virtual QCoro::Task<Result<WalletDto>> getWallet() = 0;
};

}  // namespace tarnek
