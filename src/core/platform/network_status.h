#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "core/async/broadcast.h"

namespace tarnek {

// What carries the machine's traffic, as far as the platform tells.
enum class NetworkMedium { unknown, ethernet, wifi, cellular, bluetooth };

// The machine's network at one moment: whether it has a link that can carry traffic at all, and
// through what.
struct NetworkReading {
  bool connected = false;
  NetworkMedium medium = NetworkMedium::unknown;
  friend bool operator==(const NetworkReading&, const NetworkReading&) = default;
};

// The connection kind a reading stands for: "none" when not connected, otherwise "ethernet",
// "wifi", "mobile", "bluetooth" or "other".
QString connectivityKindName(const NetworkReading& reading);

// The platform's view of the machine's network, one for the whole client.
class NetworkStatus {
 public:
  virtual ~NetworkStatus() = default;
  // The reading now; absent when the platform cannot tell.
  virtual std::optional<NetworkReading> current() = 0;
  // Begins following the machine: from here on `changes` publishes each reading that differs
  // from the one before. Later calls do nothing; nothing is published before the first.
  virtual void watch() = 0;
  Broadcast<NetworkReading>& changes() { return changes_; }

  // The platform's own, made on first use and never destroyed: on Linux read from the kernel's
  // interface and route tables and followed over rtnetlink; elsewhere Qt's network information.
  static NetworkStatus& system();

 protected:
  Broadcast<NetworkReading> changes_;
};

// Qt's network information. Its backend is loaded on the first current() or watch(), not when
// this is made: Qt loads every backend plug-in to pick one. Without a backend that can tell the
// reachability, current() is absent and nothing is published.
class QtNetworkStatus final : public QObject, public NetworkStatus {
 public:
  explicit QtNetworkStatus(QObject* parent = nullptr);
  std::optional<NetworkReading> current() override;
  void watch() override;

 private:
  bool watching_ = false;
  NetworkReading last_;  // the reading last published, or the one watch() began from
};

}  // namespace tarnek
