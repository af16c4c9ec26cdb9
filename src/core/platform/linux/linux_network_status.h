#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/platform/network_status.h"

class QSocketNotifier;

namespace tarnek {

// One network interface as the kernel lists it.
struct NetworkLink {
  QString name;
  bool up = false;          // administratively up, with its carrier
  bool loopback = false;
  bool hasAddress = false;  // holds an IPv4 or IPv6 address
  int hardwareType = -1;    // the link's ARPHRD_* type; -1 when the kernel listed none
  NetworkMedium medium = NetworkMedium::unknown;
};

// The interface of the best (lowest metric) default route in the text of /proc/net/route
// (IPv4) or /proc/net/ipv6_route (IPv6); empty when the table has none that is up.
QString defaultRouteInterfaceV4(const QByteArray& table);
QString defaultRouteInterfaceV6(const QByteArray& table);

// A link's medium from its hardware type and the text of its sysfs uevent file (DEVTYPE).
NetworkMedium mediumFor(int hardwareType, const QByteArray& uevent);

// Connected when a link is up with an address, loopback and links without a hardware type
// (tun devices, WireGuard: what a VPN brings up on top of a real link) left aside. The medium is
// the default route's link's when that link counts, otherwise the first link's that counts.
NetworkReading readingFrom(const std::vector<NetworkLink>& links, const QString& defaultRouteInterface);

// The machine's network on Linux: the interfaces from getifaddrs, the default route from
// /proc/net, each link's kind from sysfs, followed over an rtnetlink socket that wakes on every
// change of links, addresses and routes. Lives on the thread that calls watch().
class LinuxNetworkStatus final : public QObject, public NetworkStatus {
 public:
  struct Sources {
    // The interfaces with their flags, addresses and hardware types; absent when they cannot be
    // listed. Empty: getifaddrs.
    std::function<std::optional<std::vector<NetworkLink>>()> links;
    // A file's bytes, empty when it cannot be read. Empty: the file system.
    std::function<QByteArray(const QString& path)> readFile;
    // A non-blocking descriptor, owned by the caller from then on, that turns readable when
    // links, addresses or routes change; -1 when none can be opened. Empty: an rtnetlink socket.
    std::function<int()> openMonitor;
  };

  LinuxNetworkStatus();
  explicit LinuxNetworkStatus(Sources sources);
  ~LinuxNetworkStatus() override;

  // While watching, the reading of the latest change; before, read afresh at every call.
  std::optional<NetworkReading> current() override;
  // Without a monitor nothing is ever published; current() still reads afresh.
  void watch() override;

 private:
  std::optional<NetworkReading> read() const;
  void onMonitorReadable();

  Sources sources_;
  int monitor_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool watching_ = false;
  bool following_ = false;  // the monitor works: last_ is kept current
  std::optional<NetworkReading> last_;
};

}  // namespace tarnek
