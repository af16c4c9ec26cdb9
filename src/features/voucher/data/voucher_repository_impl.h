/*
 * Posts a voucher code through the given API client and has RedeemResponse::fromJson read the
 * reply.
 */
#pragma once

#include "core/network/api_client.h"
#include "features/voucher/domain/voucher_repository.h"

namespace tarnek {

class VoucherRepositoryImpl final : public VoucherRepository {
 public:
  explicit VoucherRepositoryImpl(ApiClient& api) : api_(api) {}
  QCoro::Task<Result<RedeemResponse>> redeem(QString code) override {
    json::Json body = json::Json::object();
    body["code"] = json::str(code);
    co_return co_await api_.post(QStringLiteral("/vouchers/redeem"), &RedeemResponse::fromJson, std::move(body));
  }

 private:
  // Not owned: the client must outlive this repository and a redeem() still running.
  ApiClient& api_;
};

}  // namespace tarnek
