#pragma once

#include <QUrl>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/async/scheduler.h"
#include "core/auth/session_expiry_notifier.h"
#include "core/json/json.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/language_interceptor.h"
#include "core/network/retry_interceptor.h"
#include "core/network/sin_red_interceptor.h"
#include "core/platform/secure_storage.h"
#include "core/storage/key_value_box.h"
#include "core/utils/result.h"

namespace tarnek {

namespace detail {
// A reader answers T (and may throw), std::optional<T> (nullopt: unreadable) or Result<T>.
template <class R>
struct ReaderTraits {
  using Value = R;
  static Result<R> wrap(R&& r) { return Success<R>{std::move(r)}; }
};
template <class T>
struct ReaderTraits<std::optional<T>> {
  using Value = T;
  static Result<T> wrap(std::optional<T>&& r);
};
template <class T>
struct ReaderTraits<Result<T>> {
  using Value = T;
  static Result<T> wrap(Result<T>&& r) { return std::move(r); }
};
template <class F>
using ReaderResult = std::decay_t<std::invoke_result_t<F&, const json::Json&>>;
template <class F>
using ReaderValue = typename ReaderTraits<ReaderResult<F>>::Value;
}  // namespace detail

// Collaborators of the REST client; every one has a production default.
struct ApiClientOptions {
  QUrl baseUrl;                                  // default: the compiled-in API base URL
  std::shared_ptr<http::HttpTransport> transport;  // default: QtHttpTransport on the pinned roots
  Scheduler* scheduler = nullptr;                // default: Scheduler::system()
  http::ConnectivityCheck connectivity;          // default: http::platformConnectivity
  const KeyValueBox* settings = nullptr;         // the `settings` box (language); absent: "es"
};

// The one client of the service's REST API: base URL with /v1, JSON headers, the interceptor
// chain (offline check, language, bearer + refresh, retry), pinned roots, envelope unwrapping
// and the uniform error codes. No operation throws for an expected failure.
class ApiClient {
 public:
  ApiClient(SecureStore& secureStorage, SessionExpiryNotifier* sessionExpiry, ApiClientOptions options = {});
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  template <class F>
  QCoro::Task<Result<detail::ReaderValue<F>>> get(QString path, F fromJson, http::QueryParameters query = {}) {
    auto payload = co_await send(request("GET", std::move(path), std::move(query)), Unwrap::Object);
    co_return read<F>(std::move(payload), fromJson);
  }

  template <class F>
  QCoro::Task<Result<std::vector<detail::ReaderValue<F>>>> getList(QString path, F fromJson,
                                                                   http::QueryParameters query = {}) {
    auto payload = co_await send(request("GET", std::move(path), std::move(query)), Unwrap::List);
    co_return readList<F>(std::move(payload), fromJson);
  }

  template <class F>
  QCoro::Task<Result<detail::ReaderValue<F>>> post(QString path, F fromJson, std::optional<json::Json> data = std::nullopt) {
    return sendWithBody("POST", std::move(path), std::move(data), std::move(fromJson));
  }

  template <class F>
  QCoro::Task<Result<detail::ReaderValue<F>>> put(QString path, json::Json data, F fromJson) {
    return sendWithBody("PUT", std::move(path), std::move(data), std::move(fromJson));
  }

  template <class F>
  QCoro::Task<Result<detail::ReaderValue<F>>> patch(QString path, json::Json data, F fromJson) {
    return sendWithBody("PATCH", std::move(path), std::move(data), std::move(fromJson));
  }

  // DELETE (a keyword in C++): Success() whatever the body.
  QCoro::Task<Result<void>> del(QString path);

  // POST of a multipart form; the multipart content type with its boundary replaces the JSON
  // one, and a replay encodes the form again.
  template <class F>
  QCoro::Task<Result<detail::ReaderValue<F>>> postMultipart(QString path, http::MultipartForm form, F fromJson) {
    auto options = request("POST", std::move(path));
    options.form = std::move(form);
    auto payload = co_await send(std::move(options), Unwrap::Object);
    co_return read<F>(std::move(payload), fromJson);
  }

  // The single-flight refresh shared with the interceptor: the reply's data object (both tokens
  // already stored).
  QCoro::Task<Result<json::Json>> refreshSession();

  // Maps a failed request to its AppError (the service's error object wins over the status).
  static AppError handleHttpError(const http::ClientError& error);
  static AppError unreadableReplyError();

  // Connections kept open between requests are closed (the routes changed: a tunnel came up or
  // went down).
  void closeIdleConnections() { transport_->closeIdleConnections(); }

  http::HttpClient& httpClient() { return *client_; }
  http::AuthInterceptor& authInterceptor() { return *authInterceptor_; }

 private:
  enum class Unwrap { Object, List, Ignore };

  static http::RequestOptions request(QByteArray method, QString path, http::QueryParameters query = {});

  // One JSON-bodied request whose reply's data object is read with `fromJson`.
  template <class F>
  QCoro::Task<Result<detail::ReaderValue<F>>> sendWithBody(QByteArray method, QString path,
                                                            std::optional<json::Json> data, F fromJson) {
    auto options = request(std::move(method), std::move(path));
    options.data = std::move(data);
    auto payload = co_await send(std::move(options), Unwrap::Object);
    co_return read<F>(std::move(payload), fromJson);
  }
  QCoro::Task<Result<json::Json>> send(http::RequestOptions options, Unwrap unwrap);

  template <class F>
  static Result<detail::ReaderValue<F>> readOne(const json::Json& object, F& fromJson) {
    try {
      return detail::ReaderTraits<detail::ReaderResult<F>>::wrap(fromJson(object));
    } catch (...) {
      return Failure{unreadableReplyError()};
    }
  }
  template <class F>
  static Result<detail::ReaderValue<F>> read(Result<json::Json> payload, F& fromJson) {
    if (payload.isFailure()) return Failure{payload.error()};
    return readOne(payload.value(), fromJson);
  }
  template <class F>
  static Result<std::vector<detail::ReaderValue<F>>> readList(Result<json::Json> payload, F& fromJson) {
    if (payload.isFailure()) return Failure{payload.error()};
    std::vector<detail::ReaderValue<F>> values;
    values.reserve(payload.value().size());
    for (const auto& element : payload.value()) {
      if (!element.is_object()) return Failure{unreadableReplyError()};
      auto one = readOne(element, fromJson);
      if (one.isFailure()) return Failure{one.error()};
      values.push_back(std::move(one).value());
    }
    return Success{std::move(values)};
  }

  SecureStore& secureStorage_;
  std::shared_ptr<http::HttpTransport> transport_;
  std::unique_ptr<http::HttpClient> client_;
  std::unique_ptr<http::AuthInterceptor> authInterceptor_;
  std::unique_ptr<http::SinRedInterceptor> sinRed_;
  std::unique_ptr<http::LanguageInterceptor> language_;
  std::unique_ptr<http::RetryInterceptor> retry_;
};

template <class T>
Result<T> detail::ReaderTraits<std::optional<T>>::wrap(std::optional<T>&& r) {
  if (!r) return Failure{ApiClient::unreadableReplyError()};
  return Success<T>{std::move(*r)};
}

}  // namespace tarnek
