#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace tarnek {

// Which command lists a route table produces. Every value other than windows selects the
// Linux lists (`ip`).
enum class RoutePlatform { windows, linux };

// What the full-tunnel routes are made of.
struct TunRouteParams {
  QStringList serverIps;  // the VPN server's addresses, any family
  QString physicalGateway;
  QString tunName;
  QString tunAddress;
  QString tunMask;
  int tunPrefixLength = 0;
  QString tunIpv6Address;
  int tunIpv6PrefixLength = 0;
  QString dns;

  // The entries of serverIps without ":", in order: the ones that get a host route.
  QStringList serverIpv4s() const;
};

// One program run of a route table. `required`: a failure aborts the bring-up.
struct RouteCommand {
  QString exe;
  QStringList args;
  bool required = false;

  bool operator==(const RouteCommand&) const = default;
  // The program, a blank, the arguments joined by blanks.
  QString toString() const;
};

std::size_t qHash(const RouteCommand& command, std::size_t seed = 0) noexcept;

// Raised by RouteTable::up for parameters that cannot make a safe table.
class RouteTableError : public std::invalid_argument {
 public:
  explicit RouteTableError(const QString& message)
      : std::invalid_argument(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// The ordered commands that bring the full-tunnel routes up and take them down again.
class RouteTable {
 public:
  RouteTable(RoutePlatform platform, TunRouteParams params) : platform_(platform), params_(std::move(params)) {}

  RoutePlatform platform() const { return platform_; }
  const TunRouteParams& params() const { return params_; }

  // Host routes for the server, the adapter's address, the half routes (IPv4 required, IPv6 and
  // DNS optional). Throws RouteTableError when serverIps is empty or the gateway is blank.
  std::vector<RouteCommand> up() const;
  // Removes what up() added and what outlives the adapter: the server's host routes.
  std::vector<RouteCommand> down() const;

  static QString emptyServerIpsMessage();
  static QString blankGatewayMessage();

 private:
  RoutePlatform platform_;
  TunRouteParams params_;
};

}  // namespace tarnek
