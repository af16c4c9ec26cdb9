#include "core/network/sin_red_interceptor.h"

#include <QNetworkInformation>

namespace tarnek::http {

std::optional<QStringList> platformConnectivity() {
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info && !QNetworkInformation::loadDefaultBackend()) return std::nullopt;
  info = QNetworkInformation::instance();
  if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return std::nullopt;
  switch (info->reachability()) {
    case QNetworkInformation::Reachability::Unknown: return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected: return QStringList{QStringLiteral("none")};
    default: break;
  }
  switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return QStringList{QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::WiFi: return QStringList{QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Cellular: return QStringList{QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::Bluetooth: return QStringList{QStringLiteral("bluetooth")};
    default: return QStringList{QStringLiteral("other")};
  }
}

QCoro::Task<std::optional<ClientError>> SinRedInterceptor::onRequest(RequestOptions& options) {
  std::optional<QStringList> kinds;
  try {
    kinds = check_ ? check_() : std::nullopt;
  } catch (...) {
    kinds = std::nullopt;
  }
  if (!kinds) co_return std::nullopt;
  for (const QString& kind : *kinds) {
    if (kind != QLatin1String("none")) co_return std::nullopt;
  }
  options.extra.sinRed = true;
  co_return ClientError{ErrorKind::ConnectionError, QStringLiteral("sin conexión de red"), std::nullopt, options};
}

}  // namespace tarnek::http
