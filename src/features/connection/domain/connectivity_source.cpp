/*
 * Turns platform network readings into lists of connectivity kinds and filters out repeats.
 * NetworkConnectivitySource publishes a one-kind list for each reading, and DistinctConnectivity
 * calls its handler only when a list differs from the one before.
 */
#include "features/connection/domain/connectivity_source.h"

namespace tarnek {

DistinctConnectivity::DistinctConnectivity(ConnectivitySource& source, Handler handler)
    : handler_(std::move(handler)) {
  subscription_ = source.changes().subscribe([this](const QList<ConnectivityKind>& kinds) {
    // last_ starts empty, so the first list passes; [wifi], [wifi], [none] reaches the handler as
    // [wifi], [none].
    if (last_ && *last_ == kinds) return;
    last_ = kinds;
    handler_(kinds);
  });
}

NetworkConnectivitySource::NetworkConnectivitySource(NetworkStatus& status) : status_(status) {}

void NetworkConnectivitySource::start() {
  if (started_) return;
  started_ = true;
  subscription_ = status_.changes().subscribe(
      [this](const NetworkReading& reading) { changes_.publish(QList<ConnectivityKind>{kindOf(reading)}); });
  // Comes after subscribing, so that a reading published by watch() itself is not missed.
  status_.watch();
}

ConnectivityKind NetworkConnectivitySource::kindOf(const NetworkReading& reading) {
  if (!reading.connected) return ConnectivityKind::none;
  switch (reading.medium) {
    case NetworkMedium::wifi: return ConnectivityKind::wifi;
    case NetworkMedium::ethernet: return ConnectivityKind::ethernet;
    case NetworkMedium::cellular: return ConnectivityKind::mobile;
    case NetworkMedium::bluetooth: return ConnectivityKind::bluetooth;
    case NetworkMedium::unknown: break;
  }
  return ConnectivityKind::other;
}

}  // namespace tarnek
