#include "core/platform/linux/linux_network_status.h"

#include <ifaddrs.h>
#include <net/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <map>

namespace tarnek {

namespace {

constexpr unsigned kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned kRouteReject = 0x0200;  // RTF_REJECT

bool isZeroHex(const QByteArray& field) {
  if (field.isEmpty()) return false;
  for (char c : field) {
    if (c != '0') return false;
  }
  return true;
}

// Fields of one line, split at runs of blanks.
QList<QByteArray> fieldsOf(const QByteArray& line) { return line.simplified().split(' '); }

// Where the fields of one route table's lines stand.
struct RouteColumns {
  int count;  // fewer fields: not a route
  int device;
  int flags;
  int metric;
  int metricBase;
  bool (*isDefault)(const QList<QByteArray>& fields);
};

// The device of the lowest-metric default route that is up, neither a reject route nor on lo.
QString bestDefaultRoute(const QByteArray& lines, const RouteColumns& c) {
  QString best;
  quint64 bestMetric = 0;
  for (const QByteArray& line : lines.split('\n')) {
    const QList<QByteArray> f = fieldsOf(line);
    if (f.size() < c.count) continue;
    bool flagsOk = false;
    bool metricOk = false;
    const unsigned flags = f[c.flags].toUInt(&flagsOk, 16);
    const quint64 metric = f[c.metric].toULongLong(&metricOk, c.metricBase);
    if (!flagsOk || !metricOk || !(flags & kRouteUp) || (flags & kRouteReject)) continue;
    if (!c.isDefault(f) || f[c.device] == "lo") continue;
    if (best.isEmpty() || metric < bestMetric) {
      best = QString::fromLatin1(f[c.device]);
      bestMetric = metric;
    }
  }
  return best;
}

// An interface name as a single path segment; the kernel allows no '/' in one anyway.
bool safeSegment(const QString& name) {
  return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

std::optional<std::vector<NetworkLink>> systemLinks() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::map<QString, NetworkLink> byName;
  std::vector<QString> order;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name) continue;
    const QString name = QString::fromLocal8Bit(entry->ifa_name);
    auto [it, added] = byName.try_emplace(name);
    NetworkLink& link = it->second;
    if (added) order.push_back(name);
    link.name = name;
    link.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
    link.loopback = entry->ifa_flags & IFF_LOOPBACK;
    if (!entry->ifa_addr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family == AF_INET || family == AF_INET6) link.hasAddress = true;
    if (family == AF_PACKET) link.hardwareType = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr)->sll_hatype;
  }
  freeifaddrs(list);
  std::vector<NetworkLink> links;
  links.reserve(order.size());
  for (const QString& name : order) links.push_back(std::move(byName[name]));
  return links;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(64 * 1024);
}

int openRouteMonitor() {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

QString defaultRouteInterfaceV4(const QByteArray& table) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT, after a header line;
  // all but the interface and the metric in hexadecimal.
  const RouteColumns columns{.count = 8, .device = 0, .flags = 3, .metric = 6, .metricBase = 10,
                             .isDefault = [](const QList<QByteArray>& f) { return isZeroHex(f[1]) && isZeroHex(f[7]); }};
  return bestDefaultRoute(table.mid(table.indexOf('\n') + 1), columns);
}

QString defaultRouteInterfaceV6(const QByteArray& table) {
  // Destination, its prefix length, source, its prefix length, next hop, metric, reference
  // count, use, flags, device; all but the device in hexadecimal.
  const RouteColumns columns{.count = 10, .device = 9, .flags = 8, .metric = 5, .metricBase = 16,
                             .isDefault = [](const QList<QByteArray>& f) { return isZeroHex(f[0]) && f[1] == "00"; }};
  return bestDefaultRoute(table, columns);
}

NetworkMedium mediumFor(int hardwareType, const QByteArray& uevent) {
  for (const QByteArray& line : uevent.split('\n')) {
    if (!line.startsWith("DEVTYPE=")) continue;
    const QByteArray type = line.mid(8).trimmed();
    if (type == "wlan") return NetworkMedium::wifi;
    if (type == "wwan") return NetworkMedium::cellular;
    if (type == "bluetooth") return NetworkMedium::bluetooth;
  }
  return hardwareType == ARPHRD_ETHER ? NetworkMedium::ethernet : NetworkMedium::unknown;
}

NetworkReading readingFrom(const std::vector<NetworkLink>& links, const QString& defaultRouteInterface) {
  const auto counts = [](const NetworkLink& l) {
    return l.up && l.hasAddress && !l.loopback && l.hardwareType != ARPHRD_NONE && l.hardwareType != ARPHRD_LOOPBACK;
  };
  const NetworkLink* chosen = nullptr;
  for (const NetworkLink& link : links) {
    if (!counts(link)) continue;
    if (!chosen) chosen = &link;
    if (!defaultRouteInterface.isEmpty() && link.name == defaultRouteInterface) {
      chosen = &link;
      break;
    }
  }
  if (!chosen) return {};
  return {.connected = true, .medium = chosen->medium};
}

LinuxNetworkStatus::LinuxNetworkStatus() : LinuxNetworkStatus(Sources{}) {}

LinuxNetworkStatus::LinuxNetworkStatus(Sources sources) : sources_(std::move(sources)) {
  if (!sources_.links) sources_.links = systemLinks;
  if (!sources_.readFile) sources_.readFile = fileBytes;
  if (!sources_.openMonitor) sources_.openMonitor = openRouteMonitor;
}

LinuxNetworkStatus::~LinuxNetworkStatus() {
  notifier_.reset();
  if (monitor_ >= 0) close(monitor_);
}

std::optional<NetworkReading> LinuxNetworkStatus::read() const {
  std::optional<std::vector<NetworkLink>> links = sources_.links();
  if (!links) return std::nullopt;
  for (NetworkLink& link : *links) {
    const QByteArray uevent =
        safeSegment(link.name) ? sources_.readFile(QStringLiteral("/sys/class/net/%1/uevent").arg(link.name)) : QByteArray();
    link.medium = mediumFor(link.hardwareType, uevent);
  }
  QString route = defaultRouteInterfaceV4(sources_.readFile(QStringLiteral("/proc/net/route")));
  if (route.isEmpty()) route = defaultRouteInterfaceV6(sources_.readFile(QStringLiteral("/proc/net/ipv6_route")));
  return readingFrom(*links, route);
}

std::optional<NetworkReading> LinuxNetworkStatus::current() {
  if (following_ && last_) return last_;
  return read();
}

void LinuxNetworkStatus::watch() {
  if (watching_) return;
  watching_ = true;
  monitor_ = sources_.openMonitor();
  if (monitor_ < 0) return;
  following_ = true;
  last_ = read();
  notifier_ = std::make_unique<QSocketNotifier>(monitor_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { onMonitorReadable(); });
}

void LinuxNetworkStatus::onMonitorReadable() {
  // Only that something changed matters: the messages are drained unread and the tables read
  // again. A full socket (ENOBUFS) lost messages, which the fresh read makes up for.
  char buffer[8192];
  for (int i = 0; i < 1024; ++i) {
    const ssize_t n = ::read(monitor_, buffer, sizeof buffer);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS)) {
      // The monitor is gone for good: stop following rather than spin on it, and read afresh.
      notifier_->setEnabled(false);
      following_ = false;
    }
    break;
  }
  const std::optional<NetworkReading> reading = read();
  if (!reading || reading == last_) {
    if (!reading) last_.reset();
    return;
  }
  last_ = reading;
  changes_.publish(*reading);
}

}  // namespace tarnek
