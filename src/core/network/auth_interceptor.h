#pragma once

#include <QString>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

#include "core/auth/session_expiry_notifier.h"
#include "core/network/interceptor.h"
#include "core/platform/secure_storage.h"

namespace tarnek::http {

class HttpClient;

// What one token refresh gave: the reply's `data` object, or the error, or no refresh token.
struct RefreshOutcome {
  std::optional<json::Json> data;
  std::optional<ClientError> error;
  bool noRefreshToken = false;

  std::optional<QString> accessToken() const;
};

// Attaches the bearer token outside the sign-in paths and, on a 401, refreshes the session once
// (one refresh shared by every waiting request) and replays the request with the new token.
class AuthInterceptor final : public Interceptor {
 public:
  AuthInterceptor(SecureStore& store, HttpClient& client, SessionExpiryNotifier* notifier);
  ~AuthInterceptor() override;

  QCoro::Task<std::optional<ClientError>> onRequest(RequestOptions& options) override;
  QCoro::Task<ErrorDecision> onError(ClientError error) override;

  // The single-flight refresh: callers during one refresh share its outcome object.
  QCoro::Task<std::shared_ptr<const RefreshOutcome>> refreshSession();
  bool refreshInFlight() const { return inFlight_ != nullptr; }

  // "/auth/login", "/auth/register", "/auth/refresh" as substrings.
  static bool isSignInPath(const QString& path);

  static inline const QString kRefreshPath = QStringLiteral("/auth/refresh");

 private:
  struct Flight {
    std::shared_ptr<const RefreshOutcome> result;
    std::vector<std::coroutine_handle<>> waiters;
  };
  struct FlightAwaiter {
    std::shared_ptr<Flight> flight;
    bool await_ready() const noexcept { return flight->result != nullptr; }
    void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
    void await_resume() const noexcept {}
  };

  void startRefresh(std::shared_ptr<Flight> flight);
  QCoro::Task<RefreshOutcome> refresh();
  QCoro::Task<void> forgetIfStillCurrent(QString sentToken);
  QCoro::Task<std::optional<QString>> readToken(QString key);

  SecureStore& store_;
  HttpClient& client_;
  SessionExpiryNotifier* notifier_;
  std::shared_ptr<Flight> inFlight_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek::http
