#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>
#include <memory>
#include <variant>
#include <vector>

#include "core/network/http_transport.h"
#include "core/network/interceptor.h"

namespace tarnek::http {

// Answer of one request after the whole chain: a success response (2xx) or a client error.
using FetchResult = std::variant<HttpResponse, ClientError>;

// The HTTP client with base options and an ordered interceptor chain. Paths are appended to the
// base URL as they stand; base headers are set unless the request already has them.
class HttpClient {
 public:
  HttpClient(QUrl baseUrl, HttpTransport& transport, HeaderList baseHeaders);

  void addInterceptor(Interceptor* interceptor) { interceptors_.push_back(interceptor); }

  // Sends through the whole chain; replays from interceptors come back here too.
  QCoro::Task<FetchResult> fetch(RequestOptions options);

  // The absolute URL of a request: base path + path, query values percent-encoded ('+' too).
  QUrl urlFor(const RequestOptions& options) const;
  const QUrl& baseUrl() const { return baseUrl_; }

 private:
  QCoro::Task<FetchResult> sendOnce(RequestOptions options);

  QUrl baseUrl_;
  QUrl baseWithoutQuery_;
  QString basePath_;  // encoded, without a trailing '/'
  HttpTransport& transport_;
  HeaderList baseHeaders_;
  std::vector<Interceptor*> interceptors_;
};

}  // namespace tarnek::http
