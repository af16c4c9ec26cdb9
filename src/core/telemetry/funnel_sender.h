#pragma once

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include "core/network/api_poster.h"
#include "core/utils/result.h"

namespace tarnek {

// Sends one funnel event to the service (POST /telemetry/funnel). The answer's content is
// ignored: only success or failure counts.
class FunnelSender {
 public:
  virtual ~FunnelSender() = default;
  virtual QCoro::Task<Result<void>> send(nlohmann::ordered_json body) = 0;
};

class FunnelSenderImpl final : public FunnelSender {
 public:
  explicit FunnelSenderImpl(ApiPoster& api) : api_(api) {}

  QCoro::Task<Result<void>> send(nlohmann::ordered_json body) override {
    Result<nlohmann::ordered_json> reply = co_await api_.post(QStringLiteral("/telemetry/funnel"), std::move(body));
    co_return reply.map([](const nlohmann::ordered_json&) {});
  }

 private:
  ApiPoster& api_;
};

}  // namespace tarnek
