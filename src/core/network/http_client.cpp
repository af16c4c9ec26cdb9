/*
 * Builds the absolute URL and transport request from a caller's options and runs them through the
 * interceptor chain. fetch fills in base headers, lets each onRequest adjust or reject, makes one
 * attempt through sendOnce, then passes a failure along the onError handlers until one resolves
 * it. The transport and interceptors are held by reference and raw pointer, so they must outlive
 * every fetch in progress.
 */
#include "core/network/http_client.h"

namespace tarnek::http {

HttpClient::HttpClient(QUrl baseUrl, HttpTransport& transport, HeaderList baseHeaders)
    : baseUrl_(std::move(baseUrl)), transport_(transport), baseHeaders_(std::move(baseHeaders)) {
  // Paths bring their own leading slash, so a base path "/api/" is cut to "/api" and "/auth/login"
  // gives "/api/auth/login" without a double slash.
  basePath_ = baseUrl_.path(QUrl::FullyEncoded);
  while (basePath_.endsWith(QLatin1Char('/'))) basePath_.chop(1);
  baseWithoutQuery_ = baseUrl_;
  baseWithoutQuery_.setQuery(QString());
}

QUrl HttpClient::urlFor(const RequestOptions& options) const {
  QUrl url = baseWithoutQuery_;
  // The base path is already encoded; TolerantMode keeps its percent sequences, where DecodedMode
  // would encode each '%' again.
  url.setPath(basePath_ + options.path, QUrl::TolerantMode);
  if (!options.queryParameters.isEmpty()) {
    QByteArray query;
    for (const auto& [key, value] : options.queryParameters) {
      if (!query.isEmpty()) query += '&';
      // Encoding both sides keeps '&' and '=' inside a value from splitting the pair: "a&b" goes
      // out as "a%26b".
      query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  }
  return url;
}

QCoro::Task<FetchResult> HttpClient::fetch(RequestOptions options) {
  for (const auto& [name, value] : baseHeaders_) {
    if (!headerValue(options.headers, name)) options.headers.append({name, value});
  }
  for (Interceptor* interceptor : interceptors_) {
    if (auto rejection = co_await interceptor->onRequest(options)) {
      // Carries the options as adjusted so far, including the base headers and the changes of
      // earlier interceptors.
      rejection->requestOptions = options;
      co_return FetchResult(std::move(*rejection));
    }
  }
  FetchResult attempt = co_await sendOnce(options);
  if (attempt.index() == 0) co_return attempt;
  ClientError error = std::get<ClientError>(std::move(attempt));
  for (Interceptor* interceptor : interceptors_) {
    // Each handler receives the error the previous one passed on, which may differ from the first.
    ErrorDecision decision = co_await interceptor->onError(std::move(error));
    if (decision.resolved()) co_return FetchResult(std::get<HttpResponse>(std::move(decision.value)));
    error = std::get<ClientError>(std::move(decision.value));
  }
  co_return FetchResult(std::move(error));
}

QCoro::Task<FetchResult> HttpClient::sendOnce(RequestOptions options) {
  TransportRequest request;
  request.method = options.method;
  request.url = urlFor(options);
  request.headers = options.headers;
  if (options.form) {
    auto [body, contentType] = options.form->encode();
    // Replaces a Content-Type set earlier, because the receiver needs this body's boundary to
    // split it.
    setHeader(request.headers, "Content-Type", contentType);
    request.body = std::move(body);
    request.hasBody = true;
  } else if (options.data) {
    request.body = json::dumpBytes(*options.data);
    request.hasBody = true;
  }
  TransportResult result = co_await transport_.send(std::move(request));
  if (!result.response) {
    co_return FetchResult(ClientError{result.errorKind, result.errorMessage, std::nullopt, std::move(options)});
  }
  const int status = result.response->statusCode;
  if (status >= 200 && status <= 299) co_return FetchResult(std::move(*result.response));
  // Built before `options` is moved into the error, since it reads the method and path.
  const QString message = QStringLiteral("HTTP %1 for %2 %3")
                              .arg(status)
                              .arg(QString::fromLatin1(options.method), options.path);
  co_return FetchResult(ClientError{ErrorKind::BadResponse, message, std::move(result.response), std::move(options)});
}

}  // namespace tarnek::http
