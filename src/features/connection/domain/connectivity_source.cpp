#include "features/connection/domain/connectivity_source.h"

#include <QNetworkInformation>

namespace tarnek {

DistinctConnectivity::DistinctConnectivity(ConnectivitySource& source, Handler handler)
    : handler_(std::move(handler)) {
  subscription_ = source.changes().subscribe([this](const QList<ConnectivityKind>& kinds) {
    if (last_ && *last_ == kinds) return;
    last_ = kinds;
    handler_(kinds);
  });
}

QtConnectivitySource::QtConnectivitySource(QObject* parent) : QObject(parent) {}

void QtConnectivitySource::start() {
  if (started_) return;
  started_ = true;
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info && QNetworkInformation::loadDefaultBackend()) info = QNetworkInformation::instance();
  if (!info) return;
  connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { report(); });
  connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { report(); });
}

void QtConnectivitySource::report() {
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info) return;
  QList<ConnectivityKind> kinds;
  if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
    kinds << ConnectivityKind::none;
  } else {
    switch (info->transportMedium()) {
      case QNetworkInformation::TransportMedium::WiFi: kinds << ConnectivityKind::wifi; break;
      case QNetworkInformation::TransportMedium::Ethernet: kinds << ConnectivityKind::ethernet; break;
      case QNetworkInformation::TransportMedium::Cellular: kinds << ConnectivityKind::mobile; break;
      case QNetworkInformation::TransportMedium::Bluetooth: kinds << ConnectivityKind::bluetooth; break;
      default: kinds << ConnectivityKind::other; break;
    }
  }
  changes_.publish(kinds);
}

}  // namespace tarnek
