#pragma once

#include <array>

#include "core/async/scheduler.h"
#include "core/network/interceptor.h"

namespace tarnek::http {

class HttpClient;

// Retries time-outs, connection errors and 5xx answers up to three times, after 1 s, 2 s and
// 4 s; never a request the offline check refused. A POST or PATCH may already have been carried
// out, so it is replayed only when it provably never reached the service (a connect time-out or
// a connection that failed before anything was written) — except the token refresh, which
// keeps every retry: it only rotates tokens, and the waiting requests depend on it.
class RetryInterceptor final : public Interceptor {
 public:
  static constexpr int kMaxRetries = 3;
  static constexpr std::array<Millis, 3> kWaits{Millis(1000), Millis(2000), Millis(4000)};

  RetryInterceptor(HttpClient& client, Scheduler& scheduler) : client_(client), scheduler_(scheduler) {}
  QCoro::Task<ErrorDecision> onError(ClientError error) override;

  static bool isRetryable(const ClientError& error);
  // POST and PATCH other than the token refresh.
  static bool replaysOnlyWhenUnsent(const RequestOptions& options);

 private:
  HttpClient& client_;
  Scheduler& scheduler_;
};

}  // namespace tarnek::http
