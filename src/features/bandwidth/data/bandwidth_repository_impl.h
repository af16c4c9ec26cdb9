/*
 * Fetches the data usage through the API client, with BandwidthUsageDto::fromJson as the reader of
 * the answer.
 */
#pragma once

#include "core/network/api_client.h"
#include "features/bandwidth/domain/bandwidth_repository.h"

namespace tarnek {

class BandwidthRepositoryImpl final : public BandwidthRepository {
 public:
  explicit BandwidthRepositoryImpl(ApiClient& api) : api_(api) {}
  QCoro::Task<Result<BandwidthUsageDto>> getUsage() override {
    co_return co_await api_.get(QStringLiteral("/bandwidth/usage"), &BandwidthUsageDto::fromJson);
  }

 private:
  // Not owned; the client must outlive this repository.
  ApiClient& api_;
};

}  // namespace tarnek
