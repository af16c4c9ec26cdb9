/*
 * Fetches the wallet through the given API client, with WalletDto::fromJson reading the reply.
 */
#pragma once

#include "core/network/api_client.h"
#include "features/wallet/domain/wallet_repository.h"

namespace tarnek {

class WalletRepositoryImpl final : public WalletRepository {
 public:
  explicit WalletRepositoryImpl(ApiClient& api) : api_(api) {}
  QCoro::Task<Result<WalletDto>> getWallet() override {
    co_return co_await api_.get(QStringLiteral("/wallet"), &WalletDto::fromJson);
  }

 private:
  // Held by reference, so the client must outlive the repository.
  ApiClient& api_;
};

}  // namespace tarnek
