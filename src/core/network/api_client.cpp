/*
 * Sends API requests and turns each outcome into a Result holding either JSON or an AppError. The
 * constructor wires a transport, an HttpClient and four interceptors together, and the client uses
 * those interceptors through plain pointers while this class owns them. `send` is the common path:
 * it checks the path, awaits the reply, maps failures through `handleHttpError` and unwraps the
 * "data" member. Session refresh takes its own route through the auth interceptor but shares the
 * same error mapping.
 */
#include "core/network/api_client.h"

#include <algorithm>

#include "core/config/app_config.h"
#include "core/network/api_path.h"
#include "core/network/qt_http_transport.h"

namespace tarnek {

using namespace tarnek::http;

namespace {
AppError timeoutError() { return AppError(QStringLiteral("TIMEOUT"), QStringLiteral("La conexión tardó demasiado.")); }
AppError networkError() {
  return AppError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("Error de conexión. Verifica tu internet."));
}
AppError unauthorizedError() {
  return AppError(QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sesión expirada. Inicia sesión de nuevo."));
}

// Nothing but white space (as QByteArray::trimmed counts it), without copying the body.
bool isBlank(const QByteArray& body) {
  // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
  // return. An empty body counts as blank as well, since `all_of` is true for no elements.
  return std::all_of(body.begin(), body.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// The service's error object, when the body carries one as an object; a malformed one is absent.
std::optional<AppError> serviceError(const HttpResponse& response) {
  const auto body = json::parse(response.body);
  // Returning nothing here lets the caller fall back to the status code.
  if (!body || !body->is_object()) return std::nullopt;
  const json::Json* error = json::object(*body, "error");
  if (!error) return std::nullopt;
  // A blank code or message counts as absent: every mapped error has a code, and a text to show.
  const auto nonBlank = [error](const char* key) {
    std::optional<QString> value = json::text(*error, key);
    if (value && value->trimmed().isEmpty()) value.reset();
    return value;
  };
  // An error object without a usable code still yields an error: {"error": {"code": " "}} becomes
  // UNKNOWN, and that result takes precedence over the status code.
  const QString code = nonBlank("code").value_or(QStringLiteral("UNKNOWN"));
  const QString message = nonBlank("message").value_or(QStringLiteral("Error desconocido"));
  std::optional<json::Json> details;
  if (const json::Json* d = json::object(*error, "details")) details = *d;
  QVector<ValidationDetail> validation;
  if (const json::Json* list = json::array(*error, "validation")) {
    for (const auto& entry : *list) {
      // Entries that can't be parsed are skipped, so one bad item doesn't lose the others.
      if (auto detail = ValidationDetail::tryParse(entry)) validation.append(*detail);
    }
  }
  QMap<QString, double> params;
  if (const json::Json* p = json::object(*error, "params")) {
    for (const auto& [key, value] : p->items()) {
      // Parameters that aren't numbers are dropped, because the map holds only doubles.
      if (auto n = json::asNumber(value)) params.insert(QString::fromStdString(key), *n);
    }
  }
  return AppError(code, message, std::move(details), std::move(validation), std::move(params));
}
}  // namespace

ApiClient::ApiClient(SecureStore& secureStorage, SessionExpiryNotifier* sessionExpiry, ApiClientOptions options)
    : secureStorage_(secureStorage) {
  Scheduler& scheduler = options.scheduler ? *options.scheduler : Scheduler::system();
  // The transport must exist before the client, which is built on a reference to it, and the
  // client before the auth and retry interceptors, which receive a reference to the client.
  transport_ = options.transport ? std::move(options.transport)
                                 : std::make_shared<QtHttpTransport>(PinnedRoots::fromBuildConfig(), TransportLimits{}, scheduler);
  // An empty or invalid base address in the options falls back to the configured one.
  const QUrl base = options.baseUrl.isValid() && !options.baseUrl.isEmpty() ? options.baseUrl : QUrl(config::apiBaseUrl());
  client_ = std::make_unique<HttpClient>(base, *transport_,
                                         HeaderList{{"Content-Type", "application/json"}, {"Accept", "application/json"}});
  authInterceptor_ = std::make_unique<AuthInterceptor>(secureStorage_, *client_, sessionExpiry);
  sinRed_ = std::make_unique<SinRedInterceptor>(options.connectivity ? std::move(options.connectivity)
                                                                     : ConnectivityCheck(&platformConnectivity));
  language_ = std::make_unique<LanguageInterceptor>(options.settings);
  retry_ = std::make_unique<RetryInterceptor>(*client_, scheduler);
  // These calls pass non-owning pointers, so the interceptors have to stay alive for as long as
  // the client may use them. They are registered in the order connectivity, language,
  // authentication, retry.
  client_->addInterceptor(sinRed_.get());
  client_->addInterceptor(language_.get());
  client_->addInterceptor(authInterceptor_.get());
  client_->addInterceptor(retry_.get());
}

ApiClient::~ApiClient() = default;

AppError ApiClient::unreadableReplyError() {
  return AppError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Error del servidor. Intenta más tarde."));
}

// The order of the tests decides the result. Timeouts and oversized answers are settled before the
// check for a response, which would otherwise report them as a network error when none is
// attached. A readable error object then wins over the status: a bare 404 gives NOT_FOUND, but a
// 404 with its own code keeps that code. A bare 500 ends in INTERNAL_ERROR.
AppError ApiClient::handleHttpError(const ClientError& error) {
  if (error.isTimeout()) return timeoutError();
  // An answer too large to read is the service's fault, not the user's connection.
  if (error.kind == ErrorKind::OversizedResponse) return unreadableReplyError();
  if (!error.response) return networkError();
  if (auto service = serviceError(*error.response)) return *service;
  switch (error.response->statusCode) {
    case 401: return unauthorizedError();
    case 403: return AppError(QStringLiteral("FORBIDDEN"), QStringLiteral("Acceso denegado."));
    case 404:
      return AppError(QStringLiteral("NOT_FOUND"), QStringLiteral("No encontramos lo que buscabas. Puede que ya no exista."));
    case 429: return AppError(QStringLiteral("RATE_LIMITED"), QStringLiteral("Demasiados intentos. Espera un momento."));
    default: return unreadableReplyError();
  }
}

RequestOptions ApiClient::request(QByteArray method, QString path, QueryParameters query) {
  RequestOptions options;
  options.method = std::move(method);
  options.path = std::move(path);
  options.queryParameters = std::move(query);
  return options;
}

QCoro::Task<Result<json::Json>> ApiClient::send(RequestOptions options, Unwrap unwrap) {
  // A rejected path ends the call before anything is sent.
  if (auto invalid = api_path::check(options.path)) co_return Failure{*invalid};
  FetchResult result = co_await client_->fetch(std::move(options));
  if (result.index() == 1) co_return Failure{handleHttpError(std::get<ClientError>(result))};
  // The body isn't looked at in this mode, so a successful reply counts as success even when its
  // body isn't JSON.
  if (unwrap == Unwrap::Ignore) co_return Success{json::Json()};

  const QByteArray& body = std::get<HttpResponse>(result).body;
  std::optional<json::Json> parsed;
  if (!isBlank(body)) {
    parsed = json::parse(body);
    // A blank body was let through as "no data", but any other body must be a JSON object; a bare
    // [] fails here.
    if (!parsed || !parsed->is_object()) co_return Failure{unreadableReplyError()};
  }
  // The data member is moved out of the parsed reply, never copied.
  json::Json* data = nullptr;
  if (parsed) {
    auto it = parsed->find("data");
    // Points into `parsed`, so it is usable only while that value lives and stays unchanged.
    if (it != parsed->end()) data = &*it;
  }
  // Object mode is lenient: a missing, null or wrongly typed member gives an empty object, so
  // {"data": [1]} yields {}.
  if (unwrap == Unwrap::Object) {
    if (data && data->is_object()) co_return Success{std::move(*data)};
    co_return Success{json::Json::object()};
  }
  // List mode is stricter: a missing or null member means an empty list, but {"data": {}} falls
  // through to the failure at the end.
  if (!data || data->is_null()) co_return Success{json::Json::array()};
  if (data->is_array()) co_return Success{std::move(*data)};
  co_return Failure{unreadableReplyError()};
}

QCoro::Task<Result<void>> ApiClient::del(QString path) {
  auto payload = co_await send(request("DELETE", std::move(path)), Unwrap::Ignore);
  if (payload.isFailure()) co_return Failure{payload.error()};
  co_return Success{};
}

QCoro::Task<Result<json::Json>> ApiClient::refreshSession() {
  std::shared_ptr<const RefreshOutcome> outcome = co_await authInterceptor_->refreshSession();
  // The outcome is shared and const, so its data is copied out and not moved.
  if (outcome->data) co_return Success{*outcome->data};
  // Having no refresh token, or no recorded error, is reported as an expired session. This test
  // also guards the dereference of `error` in the last return.
  if (outcome->noRefreshToken || !outcome->error) co_return Failure{unauthorizedError()};
  co_return Failure{handleHttpError(*outcome->error)};
}

}  // namespace tarnek
