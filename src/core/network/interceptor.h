#pragma once

#include <QCoro/QCoroTask>
#include <optional>
#include <variant>

#include "core/network/http_types.h"

namespace tarnek::http {

// What an error handler decided: resolve the failure with a response, or pass an error on.
struct ErrorDecision {
  std::variant<HttpResponse, ClientError> value;

  static ErrorDecision resolve(HttpResponse r) { return {std::move(r)}; }
  static ErrorDecision next(ClientError e) { return {std::move(e)}; }
  bool resolved() const { return value.index() == 0; }
};

// One step of the request chain. onRequest runs before sending (in chain order) and may adjust
// the options or reject the request; a rejection skips every error handler. onError runs, in
// chain order, when an attempt fails.
class Interceptor {
 public:
  virtual ~Interceptor() = default;
  virtual QCoro::Task<std::optional<ClientError>> onRequest(RequestOptions& options) {
    (void)options;
    co_return std::nullopt;
  }
  virtual QCoro::Task<ErrorDecision> onError(ClientError error) { co_return ErrorDecision::next(std::move(error)); }
};

}  // namespace tarnek::http
