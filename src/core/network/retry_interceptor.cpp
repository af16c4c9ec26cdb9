/*
 * Decides whether a failed request is worth sending again, waits, and replays it through the
 * client. The retry count travels inside the request's own options, so requests failing at the
 * same time keep separate counts.
 */
#include "core/network/retry_interceptor.h"

#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"

namespace tarnek::http {

bool RetryInterceptor::replaysOnlyWhenUnsent(const RequestOptions& options) {
  const bool mayApplyTwice = options.method.compare("POST", Qt::CaseInsensitive) == 0 ||
                             options.method.compare("PATCH", Qt::CaseInsensitive) == 0;
  // The refresh is a POST whose retries the single-flight refresh relies on.
  return mayApplyTwice && options.path != AuthInterceptor::kRefreshPath;
}

bool RetryInterceptor::isRetryable(const ClientError& error) {
  // The offline refusal is itself a ConnectionError, so without this test it would count as
  // transient below.
  if (error.requestOptions.extra.sinRed) return false;
  const bool transient = error.isTimeout() || error.kind == ErrorKind::ConnectionError ||
                         error.kind == ErrorKind::ConnectionLost ||
                         (error.response && error.response->statusCode >= 500 && error.response->statusCode <= 599);
  if (!transient) return false;
  return !replaysOnlyWhenUnsent(error.requestOptions) || error.neverReachedService();
}

QCoro::Task<ErrorDecision> RetryInterceptor::onError(ClientError error) {
  if (!isRetryable(error)) co_return ErrorDecision::next(std::move(error));
  const int count = error.requestOptions.extra.retryCount;
  // This bound also keeps the index into kWaits in range: counts 0, 1 and 2 wait 1, 2 and 4 s, and
  // 3 gives up.
  if (count >= kMaxRetries) co_return ErrorDecision::next(std::move(error));
  co_await scheduler_.sleep(kWaits[static_cast<std::size_t>(count)]);
  // The options are moved out, so error must not be passed on after this point; a failed replay
  // hands on its own error instead.
  RequestOptions replay = std::move(error.requestOptions);
  replay.extra.retryCount = count + 1;
  FetchResult result = co_await client_.fetch(std::move(replay));
  if (result.index() == 0) co_return ErrorDecision::resolve(std::get<HttpResponse>(std::move(result)));
  co_return ErrorDecision::next(std::get<ClientError>(std::move(result)));
}

}  // namespace tarnek::http
