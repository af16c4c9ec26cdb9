/*
 * Adds the stored access token to outgoing requests and answers a 401 by refreshing the session
 * and replaying the request. Concurrent callers of refreshSession() wait on one Flight;
 * startRefresh() runs refresh() for it, publishes the outcome, clears inFlight_ and then resumes
 * the waiters. Tokens live in the secure store, and several coroutines copy alive_ before
 * suspending so they can tell afterwards whether this object still exists.
 */
#include "core/network/auth_interceptor.h"

#include "core/network/http_client.h"
#include "core/utils/logger.h"

namespace tarnek::http {

namespace {
const QString kAccessToken = QStringLiteral("access_token");
const QString kRefreshToken = QStringLiteral("refresh_token");
}  // namespace

std::optional<QString> RefreshOutcome::accessToken() const {
  if (!data) return std::nullopt;
  return json::text(*data, "access_token");
}

AuthInterceptor::AuthInterceptor(SecureStore& store, HttpClient& client, SessionExpiryNotifier* notifier)
    : store_(store), client_(client), notifier_(notifier) {}

AuthInterceptor::~AuthInterceptor() { *alive_ = false; }

// A substring match, so a prefix such as "/v1" does not matter. The refresh path has to be here: a
// 401 to the refresh request would otherwise make onError() await the flight that is itself
// waiting for that answer.
bool AuthInterceptor::isSignInPath(const QString& path) {
  return path.contains(QLatin1String("/auth/login")) || path.contains(QLatin1String("/auth/register")) ||
         path.contains(QLatin1String("/auth/refresh"));
}

QCoro::Task<std::optional<QString>> AuthInterceptor::readToken(QString key) {
  auto result = co_await store_.read(key);
  if (result.isFailure()) co_return std::nullopt;
  co_return result.value();
}

QCoro::Task<std::optional<ClientError>> AuthInterceptor::onRequest(RequestOptions& options) {
  if (isSignInPath(options.path)) co_return std::nullopt;
  // A token that cannot stand in a header is never sent (it is refused when stored).
  if (auto token = co_await readToken(kAccessToken); token && fitsInHeader(*token)) {
    setHeader(options.headers, "Authorization", "Bearer " + token->toUtf8());
  }
  co_return std::nullopt;
}

QCoro::Task<ErrorDecision> AuthInterceptor::onError(ClientError error) {
  if (error.status() != 401 || isSignInPath(error.requestOptions.path) ||
      error.requestOptions.extra.reintentadaTrasRefresco) {
    co_return ErrorDecision::next(std::move(error));
  }
  auto alive = alive_;
  std::shared_ptr<const RefreshOutcome> outcome = co_await refreshSession();
  const auto token = outcome->accessToken();
  // When the refresh gives no token, the caller gets its own 401 and not the refresh error.
  if (!*alive || !outcome->data || !token) co_return ErrorDecision::next(std::move(error));

  RequestOptions replay = error.requestOptions;
  setHeader(replay.headers, "Authorization", "Bearer " + token->toUtf8());
  // Marks the replay so that a second 401 is passed on instead of starting another refresh.
  replay.extra.reintentadaTrasRefresco = true;
  FetchResult result = co_await client_.fetch(std::move(replay));
  if (result.index() == 0) co_return ErrorDecision::resolve(std::get<HttpResponse>(std::move(result)));
  co_return ErrorDecision::next(std::get<ClientError>(std::move(result)));
}

QCoro::Task<std::shared_ptr<const RefreshOutcome>> AuthInterceptor::refreshSession() {
  std::shared_ptr<Flight> flight = inFlight_;
  if (!flight) {
    flight = std::make_shared<Flight>();
    // Stored before startRefresh(), which may finish without suspending and clear inFlight_; in
    // the reverse order the finished flight would stay there and later callers would get its old
    // outcome.
    inFlight_ = flight;
    startRefresh(flight);
  }
  FlightAwaiter awaiter{flight};
  co_await awaiter;
  // QCoro's return_value(U&&) moves from an lvalue: hand it a copy, never the shared slot.
  std::shared_ptr<const RefreshOutcome> outcome = flight->result;
  co_return outcome;
}

void AuthInterceptor::startRefresh(std::shared_ptr<Flight> flight) {
  // The lambda takes parameters and captures nothing: parameters are copied into the coroutine
  // frame, while captures would go with the temporary lambda at the first suspension.
  [](AuthInterceptor* self, std::shared_ptr<bool> alive, std::shared_ptr<Flight> f) -> QCoro::Task<void> {
    std::shared_ptr<const RefreshOutcome> result;
    try {
      result = std::make_shared<const RefreshOutcome>(co_await self->refresh());
    } catch (...) {
      // An exception becomes an outcome too; without one the waiters would stay suspended.
      result = std::make_shared<const RefreshOutcome>(RefreshOutcome{
          std::nullopt, ClientError{ErrorKind::Unknown, QStringLiteral("token refresh failed"), std::nullopt, {}}, false});
    }
    // Set before the waiters resume, since they read it on waking; from here on await_ready() lets
    // late callers through without suspending.
    f->result = result;
    // Cleared before anyone resumes, also when the refresh finished without suspending.
    if (*alive && self->inFlight_ == f) self->inFlight_.reset();
    auto waiters = std::move(f->waiters);
    for (auto h : waiters) h.resume();
  }(this, alive_, std::move(flight));
}

QCoro::Task<RefreshOutcome> AuthInterceptor::refresh() {
  auto alive = alive_;
  const std::optional<QString> sent = co_await readToken(kRefreshToken);
  if (!sent) co_return RefreshOutcome{std::nullopt, std::nullopt, true};

  RequestOptions options;
  options.method = "POST";
  options.path = kRefreshPath;
  json::Json body = json::Json::object();
  body["refresh_token"] = sent->toStdString();
  options.data = std::move(body);
  FetchResult result = co_await client_.fetch(options);
  if (!*alive) co_return RefreshOutcome{std::nullopt, ClientError{ErrorKind::Cancelled, {}, std::nullopt, options}, false};

  if (result.index() == 1) {
    ClientError error = std::get<ClientError>(std::move(result));
    // A 401 is the one failure that can drop the tokens; after a timeout or a 500 they stay for a
    // later attempt.
    if (error.status() == 401) co_await forgetIfStillCurrent(*sent);
    co_return RefreshOutcome{std::nullopt, std::move(error), false};
  }

  auto malformed = [&](const QString& why) {
    return RefreshOutcome{std::nullopt, ClientError{ErrorKind::Unknown, why, std::nullopt, options}, false};
  };
  const auto parsed = json::parse(std::get<HttpResponse>(result).body);
  const json::Json* data = parsed ? json::object(*parsed, "data") : nullptr;
  if (!data) co_return malformed(QStringLiteral("refresh reply without a data object"));
  const auto access = json::text(*data, "access_token");
  const auto refreshed = json::text(*data, "refresh_token");
  // Neither token is written unless both are there as text that can go into a header.
  if (!access || !refreshed) co_return malformed(QStringLiteral("refresh reply without both tokens"));
  if (!fitsInHeader(*access) || !fitsInHeader(*refreshed)) {
    co_return malformed(QStringLiteral("refresh reply with a token holding control characters"));
  }
  if ((co_await store_.write(kAccessToken, *access)).isFailure() ||
      (co_await store_.write(kRefreshToken, *refreshed)).isFailure()) {
    co_return malformed(QStringLiteral("refreshed tokens could not be stored"));
  }
  // Reached after both writes succeeded, so an outcome with data means the new pair was stored.
  co_return RefreshOutcome{*data, std::nullopt, false};
}

// Compares with the store because it may have changed during the request: if "A" was sent and "B"
// is stored now, or nothing is, the tokens are left alone and no expiry is notified.
QCoro::Task<void> AuthInterceptor::forgetIfStillCurrent(QString sentToken) {
  auto alive = alive_;
  const std::optional<QString> current = co_await readToken(kRefreshToken);
  if (!*alive || current != sentToken) co_return;
  co_await store_.remove(kAccessToken);
  co_await store_.remove(kRefreshToken);
  if (*alive && notifier_) notifier_->notify();
}

}  // namespace tarnek::http
