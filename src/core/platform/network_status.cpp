/*
 * Turns Qt's network information into readings, names the connection kind of a reading, and
 * chooses the platform's NetworkStatus. current asks Qt at each call, while watch remembers a
 * reading in last_ and publishes through changes_ only when a new one differs.
 */
#include "core/platform/network_status.h"

#include <QNetworkInformation>
#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include "core/platform/linux/linux_network_status.h"
#endif

namespace tarnek {

namespace {

NetworkMedium mediumOf(QNetworkInformation::TransportMedium medium) {
  switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet: return NetworkMedium::ethernet;
    case QNetworkInformation::TransportMedium::WiFi: return NetworkMedium::wifi;
    case QNetworkInformation::TransportMedium::Cellular: return NetworkMedium::cellular;
    case QNetworkInformation::TransportMedium::Bluetooth: return NetworkMedium::bluetooth;
    default: return NetworkMedium::unknown;
  }
}

// Qt's instance is null until a backend is loaded, so loading is tried only then; the result is
// still null when no backend loads.
QNetworkInformation* loadedInformation() {
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info && QNetworkInformation::loadDefaultBackend()) info = QNetworkInformation::instance();
  return info;
}

// What a change signal reports: only a reachability of Disconnected counts as no network.
NetworkReading readingOf(const QNetworkInformation& info) {
  return {.connected = info.reachability() != QNetworkInformation::Reachability::Disconnected,
          .medium = mediumOf(info.transportMedium())};
}

}  // namespace

QString connectivityKindName(const NetworkReading& reading) {
  // Tested before the medium, so a reading that is not connected gives "none" even if it names
  // wifi.
  if (!reading.connected) return QStringLiteral("none");
  switch (reading.medium) {
    case NetworkMedium::ethernet: return QStringLiteral("ethernet");
    case NetworkMedium::wifi: return QStringLiteral("wifi");
    case NetworkMedium::cellular: return QStringLiteral("mobile");
    case NetworkMedium::bluetooth: return QStringLiteral("bluetooth");
    case NetworkMedium::unknown: break;
  }
  return QStringLiteral("other");
}

NetworkStatus& NetworkStatus::system() {
  // Never destroyed: requests made while the process ends may still ask.
#if defined(Q_OS_LINUX)
  static NetworkStatus* status = new LinuxNetworkStatus();
#else
  static NetworkStatus* status = new QtNetworkStatus();
#endif
  return *status;
}

QtNetworkStatus::QtNetworkStatus(QObject* parent) : QObject(parent) {}

std::optional<NetworkReading> QtNetworkStatus::current() {
  QNetworkInformation* info = loadedInformation();
  if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return std::nullopt;
  // Ruled out here because readingOf would report Unknown as connected.
  if (info->reachability() == QNetworkInformation::Reachability::Unknown) return std::nullopt;
  return readingOf(*info);
}

void QtNetworkStatus::watch() {
  if (watching_) return;
  watching_ = true;
  QNetworkInformation* info = loadedInformation();
  if (!info) return;
  // Taken before the signals are connected, so the first one is compared with the state at the
  // start and not with a default reading.
  last_ = readingOf(*info);
  const auto report = [this] {
    QNetworkInformation* now = QNetworkInformation::instance();
    if (!now) return;
    const NetworkReading reading = readingOf(*now);
    // A move from Local to Online on the same medium gives an equal reading, and so does the
    // second of two signals for one change; neither is published.
    if (reading == last_) return;
    last_ = reading;
    changes_.publish(reading);
  };
  connect(info, &QNetworkInformation::reachabilityChanged, this, report);
  connect(info, &QNetworkInformation::transportMediumChanged, this, report);
}

}  // namespace tarnek
