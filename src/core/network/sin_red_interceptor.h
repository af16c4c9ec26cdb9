#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "core/network/interceptor.h"

namespace tarnek::http {

// The machine's current connection kinds ("wifi", "ethernet", "mobile", "other", "none");
// nullopt when the platform cannot tell.
using ConnectivityCheck = std::function<std::optional<QStringList>()>;

// The platform's answer (NetworkStatus::system()); nullopt when it cannot tell.
std::optional<QStringList> platformConnectivity();

// Refuses every request at once while the machine reports no connection. A query that fails
// (nullopt or a throw) lets the request through.
class SinRedInterceptor final : public Interceptor {
 public:
  explicit SinRedInterceptor(ConnectivityCheck check) : check_(std::move(check)) {}
  QCoro::Task<std::optional<ClientError>> onRequest(RequestOptions& options) override;

 private:
  ConnectivityCheck check_;
};

}  // namespace tarnek::http
