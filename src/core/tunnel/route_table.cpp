/*
 * Turns tunnel parameters into ordered lists of commands; nothing is run here. up() checks the
 * parameters, then emits host routes, the adapter's address and the half routes for the chosen
 * platform, while down() emits only the host route removals. The order matters: the server must be
 * reachable through the physical gateway before the tunnel captures the remaining traffic. Each
 * command carries a flag saying whether its failure aborts the bring-up.
 */
#include "core/tunnel/route_table.h"

#include <QHashFunctions>

namespace tarnek {

namespace {

RouteCommand command(const char* exe, QStringList args, bool required) {
  return RouteCommand{QString::fromLatin1(exe), std::move(args), required};
}

}  // namespace

// The test is only for a colon, so one IPv4 and one IPv6 entry give a list of one, and an empty
// input gives an empty list.
QStringList TunRouteParams::serverIpv4s() const {
  QStringList out;
  for (const QString& ip : serverIps) {
    if (!ip.contains(u':')) out << ip;
  }
  return out;
}

QString RouteCommand::toString() const { return exe + u' ' + args.join(u' '); }

// Combines the same three fields that operator== compares, so equal commands hash alike; a field
// added to the struct has to be hashed only if equality still implies equal hashes.
std::size_t qHash(const RouteCommand& command, std::size_t seed) noexcept {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, command.exe);
  seed = combine(seed, command.args);
  return combine(seed, command.required);
}

QString RouteTable::emptyServerIpsMessage() {
  return QStringLiteral(
      "serverIps no puede estar vacío: sin la /32 de rodeo el tráfico al servidor se muerde la cola.");
}

QString RouteTable::blankGatewayMessage() { return QStringLiteral("physicalGateway no puede estar vacío."); }

// With one IPv4 server address the Windows list has 8 commands, 4 of them required, and the Linux
// list has 9, 5 of them required.
std::vector<RouteCommand> RouteTable::up() const {
  const TunRouteParams& p = params_;
  if (p.serverIps.isEmpty()) throw RouteTableError(emptyServerIpsMessage());
  if (p.physicalGateway.trimmed().isEmpty()) throw RouteTableError(blankGatewayMessage());
  const QString gateway = p.physicalGateway;
  std::vector<RouteCommand> out;
  if (platform_ == RoutePlatform::windows) {
    const QString name = QStringLiteral("name=") + p.tunName;
    const QString iface = QStringLiteral("interface=") + p.tunName;
    // A /32 is more specific than the /1 routes below, so packets to the server itself stay on the
    // physical network instead of looping into the tunnel.
    for (const QString& ip : p.serverIpv4s()) {
      out.push_back(command("route", {"add", ip, "mask", "255.255.255.255", gateway}, true));
    }
    out.push_back(command("netsh", {"interface", "ip", "set", "address", name, "static", p.tunAddress, p.tunMask}, true));
    // Two /1 routes together cover the whole IPv4 space and win over a /0 default route by prefix
    // length, so the existing default never has to be deleted or restored.
    for (const char* half : {"0.0.0.0/1", "128.0.0.0/1"}) {
      out.push_back(command("netsh",
                            {"interface", "ipv4", "add", "route", QString::fromLatin1(half), iface, "nexthop=0.0.0.0",
                             "store=active"},
                            true));
    }
    out.push_back(command("netsh", {"interface", "ip", "set", "dns", name, "static", p.dns}, false));
    out.push_back(command("netsh",
                          {"interface", "ipv6", "set", "address", p.tunName,
                           QStringLiteral("%1/%2").arg(p.tunIpv6Address).arg(p.tunIpv6PrefixLength)},
                          false));
    for (const char* half : {"::/1", "8000::/1"}) {
      out.push_back(command("netsh", {"interface", "ipv6", "add", "route", QString::fromLatin1(half), p.tunName}, false));
    }
    return out;
  }
  for (const QString& ip : p.serverIpv4s()) {
    out.push_back(command("ip", {"route", "add", ip + QStringLiteral("/32"), "via", gateway}, true));
  }
  out.push_back(command("ip",
                        {"addr", "add", QStringLiteral("%1/%2").arg(p.tunAddress).arg(p.tunPrefixLength), "dev",
                         p.tunName},
                        true));
  // The link has to be up before the routes below, since Linux refuses a route through a device
  // that is down.
  out.push_back(command("ip", {"link", "set", "dev", p.tunName, "up"}, true));
  for (const char* half : {"0.0.0.0/1", "128.0.0.0/1"}) {
    out.push_back(command("ip", {"route", "add", QString::fromLatin1(half), "dev", p.tunName}, true));
  }
  out.push_back(command("ip",
                        {"-6", "addr", "add", QStringLiteral("%1/%2").arg(p.tunIpv6Address).arg(p.tunIpv6PrefixLength),
                         "dev", p.tunName},
                        false));
  for (const char* half : {"::/1", "8000::/1"}) {
    out.push_back(command("ip", {"-6", "route", "add", QString::fromLatin1(half), "dev", p.tunName}, false));
  }
  out.push_back(command("resolvectl", {"dns", p.tunName, p.dns}, false));
  return out;
}

std::vector<RouteCommand> RouteTable::down() const {
  std::vector<RouteCommand> out;
  // The gateway and mask repeat those used by up(), so the parameters must be unchanged between
  // the two. No removal is required: a route that is already gone must not stop the others.
  for (const QString& ip : params_.serverIpv4s()) {
    if (platform_ == RoutePlatform::windows) {
      out.push_back(command("route", {"delete", ip, "mask", "255.255.255.255", params_.physicalGateway}, false));
    } else {
      out.push_back(command("ip", {"route", "del", ip + QStringLiteral("/32"), "via", params_.physicalGateway}, false));
    }
  }
  return out;
}

}  // namespace tarnek
