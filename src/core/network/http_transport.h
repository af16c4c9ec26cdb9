#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "core/network/http_types.h"

namespace tarnek::http {

// Outcome of one attempt on the wire: a response with any status, or a failure without one.
struct TransportResult {
  std::optional<HttpResponse> response;
  ErrorKind errorKind = ErrorKind::Unknown;  // meaningful only without a response
  QString errorMessage;                      // never holds request headers or bodies

  static TransportResult ok(HttpResponse r) { return {std::move(r), ErrorKind::Unknown, {}}; }
  static TransportResult failed(ErrorKind kind, QString message) { return {std::nullopt, kind, std::move(message)}; }
};

// Sends one request and answers one outcome; never throws for network failures.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual QCoro::Task<TransportResult> send(TransportRequest request) = 0;
  // Connections kept open between requests are closed: the routes may have changed.
  virtual void closeIdleConnections() {}
};

}  // namespace tarnek::http
