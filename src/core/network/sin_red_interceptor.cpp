/*
 * Asks the supplied check for the connection kinds before a request goes out, and answers with an
 * error unless some kind other than "none" is listed.
 */
#include "core/network/sin_red_interceptor.h"

#include "core/platform/network_status.h"

namespace tarnek::http {

std::optional<QStringList> platformConnectivity() {
  const std::optional<NetworkReading> reading = NetworkStatus::system().current();
  if (!reading) return std::nullopt;
  return QStringList{connectivityKindName(*reading)};
}

QCoro::Task<std::optional<ClientError>> SinRedInterceptor::onRequest(RequestOptions& options) {
  std::optional<QStringList> kinds;
  try {
    kinds = check_ ? check_() : std::nullopt;
  } catch (...) {
    kinds = std::nullopt;
  }
  if (!kinds) co_return std::nullopt;
  // One usable kind is enough: "none" with "wifi" passes, while an empty list is refused like
  // "none" alone.
  for (const QString& kind : *kinds) {
    if (kind != QLatin1String("none")) co_return std::nullopt;
  }
  // Set before options is copied into the error, because RetryInterceptor reads the flag from that
  // copy.
  options.extra.sinRed = true;
  co_return ClientError{ErrorKind::ConnectionError, QStringLiteral("sin conexión de red"), std::nullopt, options};
}

}  // namespace tarnek::http
