/*
 * Pins the command lines that steer traffic into the tarnektun adapter, and the readers that pick
 * a gateway or an adapter out of system tool output. The route tests turn server addresses and a
 * gateway into parameters with routeParams, then compare whole command lists, so order, arguments
 * and the required flag all count. The reader tests run from tables that pair raw text with the
 * value to find, where nullopt means nothing may be found. Nothing is executed: commands are only
 * compared as values and tool output is fixed text.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <ostream>

#include "core/tunnel/engines/desktop_tun_router.h"
#include "core/tunnel/route_table.h"

using namespace tarnek;

namespace {

RouteCommand cmd(const char* exe, QStringList args, bool required) {
  return RouteCommand{QString::fromLatin1(exe), std::move(args), required};
}

// Writes one command per line and marks the required ones, so that a failed comparison of two
// lists can be read.
std::string lines(const std::vector<RouteCommand>& commands) {
  std::string out;
  for (const RouteCommand& c : commands) out += c.toString().toStdString() + (c.required ? "  [required]\n" : "\n");
  return out;
}

// The IPv6 address sits between the two IPv4 ones on purpose: the lists below must skip it and
// still keep the IPv4 order.
TunRouteParams twoV4OneV6() {
  return DesktopTunRouter::routeParams({QStringLiteral("203.0.113.7"), QStringLiteral("2001:db8::7"),
                                        QStringLiteral("198.51.100.9")},
                                       QStringLiteral("192.168.1.1"));
}

}  // namespace

TEST(RouteTable, WindowsUpHasOneHostRoutePerIpv4ThenTheAdapterRows) {
  // The IPv4 rows are required, the DNS and IPv6 rows are not. store=active keeps the netsh routes
  // out of the persistent store, so they do not survive a restart.
  const std::vector<RouteCommand> expected = {
      cmd("route", {"add", "203.0.113.7", "mask", "255.255.255.255", "192.168.1.1"}, true),
      cmd("route", {"add", "198.51.100.9", "mask", "255.255.255.255", "192.168.1.1"}, true),
      cmd("netsh", {"interface", "ip", "set", "address", "name=tarnektun", "static", "198.18.0.1", "255.255.255.0"}, true),
      cmd("netsh", {"interface", "ipv4", "add", "route", "0.0.0.0/1", "interface=tarnektun", "nexthop=0.0.0.0", "store=active"}, true),
      cmd("netsh", {"interface", "ipv4", "add", "route", "128.0.0.0/1", "interface=tarnektun", "nexthop=0.0.0.0", "store=active"}, true),
      cmd("netsh", {"interface", "ip", "set", "dns", "name=tarnektun", "static", "1.1.1.1"}, false),
      cmd("netsh", {"interface", "ipv6", "set", "address", "tarnektun", "fd00:1f::1/64"}, false),
      cmd("netsh", {"interface", "ipv6", "add", "route", "::/1", "tarnektun"}, false),
      cmd("netsh", {"interface", "ipv6", "add", "route", "8000::/1", "tarnektun"}, false),
  };
  const std::vector<RouteCommand> up = RouteTable(RoutePlatform::windows, twoV4OneV6()).up();
  EXPECT_EQ(up, expected) << lines(up);
}

// Routes bound to an interface disappear with it, but the host routes hang on the physical gateway
// and would stay behind, so they are the ones listed. None is required, unlike the matching add
// commands.
TEST(RouteTable, WindowsDownRemovesOnlyTheHostRoutes) {
  const std::vector<RouteCommand> expected = {
      cmd("route", {"delete", "203.0.113.7", "mask", "255.255.255.255", "192.168.1.1"}, false),
      cmd("route", {"delete", "198.51.100.9", "mask", "255.255.255.255", "192.168.1.1"}, false),
  };
  EXPECT_EQ(RouteTable(RoutePlatform::windows, twoV4OneV6()).down(), expected);
}

TEST(RouteTable, LinuxListsUseIp) {
  const RouteTable table(RoutePlatform::linux, twoV4OneV6());
  const std::vector<RouteCommand> up = {
      cmd("ip", {"route", "add", "203.0.113.7/32", "via", "192.168.1.1"}, true),
      cmd("ip", {"route", "add", "198.51.100.9/32", "via", "192.168.1.1"}, true),
      cmd("ip", {"addr", "add", "198.18.0.1/24", "dev", "tarnektun"}, true),
      cmd("ip", {"link", "set", "dev", "tarnektun", "up"}, true),
      cmd("ip", {"route", "add", "0.0.0.0/1", "dev", "tarnektun"}, true),
      cmd("ip", {"route", "add", "128.0.0.0/1", "dev", "tarnektun"}, true),
      cmd("ip", {"-6", "addr", "add", "fd00:1f::1/64", "dev", "tarnektun"}, false),
      cmd("ip", {"-6", "route", "add", "::/1", "dev", "tarnektun"}, false),
      cmd("ip", {"-6", "route", "add", "8000::/1", "dev", "tarnektun"}, false),
      cmd("resolvectl", {"dns", "tarnektun", "1.1.1.1"}, false),
  };
  EXPECT_EQ(table.up(), up) << lines(table.up());
  const std::vector<RouteCommand> down = {
      cmd("ip", {"route", "del", "203.0.113.7/32", "via", "192.168.1.1"}, false),
      cmd("ip", {"route", "del", "198.51.100.9/32", "via", "192.168.1.1"}, false),
  };
  EXPECT_EQ(table.down(), down);
}

// A list holding only IPv6 servers is accepted, unlike an empty one. The first command is then
// netsh, since there is no host route to add, and down() has nothing to undo.
TEST(RouteTable, OnlyIpv6ServersGetNoHostRoute) {
  TunRouteParams p = DesktopTunRouter::routeParams({QStringLiteral("2001:db8::7")}, QStringLiteral("10.0.0.1"));
  EXPECT_TRUE(p.serverIpv4s().isEmpty());
  const auto up = RouteTable(RoutePlatform::windows, p).up();
  ASSERT_FALSE(up.empty());
  EXPECT_EQ(up.front().exe, QStringLiteral("netsh"));
  EXPECT_TRUE(RouteTable(RoutePlatform::windows, p).down().empty());
}

// Both platforms must refuse in up() with the same full message. If nothing is thrown, ADD_FAILURE
// reports it; an exception of another type escapes the catch and fails the test as well.
TEST(RouteTable, UpRefusesParametersThatCannotKeepTheServerReachable) {
  for (RoutePlatform platform : {RoutePlatform::windows, RoutePlatform::linux}) {
    try {
      (void)RouteTable(platform, DesktopTunRouter::routeParams({}, QStringLiteral("10.0.0.1"))).up();
      ADD_FAILURE() << "empty serverIps accepted";
    } catch (const RouteTableError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("serverIps no puede estar vacío: sin la /32 de rodeo el tráfico al "
                                            "servidor se muerde la cola."));
    }
    // The gateway holds a space and a tab, so a plain test for an empty string would let it
    // through.
    try {
      (void)RouteTable(platform, DesktopTunRouter::routeParams({QStringLiteral("10.0.0.9")}, QStringLiteral(" \t"))).up();
      ADD_FAILURE() << "blank gateway accepted";
    } catch (const RouteTableError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("physicalGateway no puede estar vacío."));
    }
  }
}

TEST(RouteCommand, EqualityHashAndText) {
  const RouteCommand a = cmd("route", {"add", "1.2.3.4"}, true);
  EXPECT_EQ(a, cmd("route", {"add", "1.2.3.4"}, true));
  EXPECT_NE(a, cmd("route", {"add", "1.2.3.4"}, false)) << "required is part of the value";
  EXPECT_NE(a, cmd("route", {"1.2.3.4", "add"}, true)) << "argument order matters";
  EXPECT_NE(a, cmd("netsh", {"add", "1.2.3.4"}, true));
  // Equal commands have to hash alike, or the QSet below could keep both copies.
  EXPECT_EQ(qHash(a), qHash(cmd("route", {"add", "1.2.3.4"}, true)));
  // The third entry repeats the first and is dropped; the second differs only in the required flag
  // and stays, which gives 2.
  const QSet<RouteCommand> set{a, cmd("route", {"add", "1.2.3.4"}, false), a};
  EXPECT_EQ(set.size(), 2);
  EXPECT_EQ(a.toString(), QStringLiteral("route add 1.2.3.4"));
}

// ---- output readers ------------------------------------------------------------------------------

namespace {

// Holds raw pointers, so the text behind them must outlive the test run. An empty expected value
// means the reader must find nothing.
struct ReaderCase {
  const char* name;
  const char* text;
  std::optional<const char*> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ReaderCase. Without it, a failure would show the raw bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// The fixtures are written with plain line feeds, while Windows tools end lines with CR LF. A
// reader that splits on the line feed alone would keep a carriage return on the last column.
// Decoding as UTF-8 preserves the accents in the localized headers.
QString crlf(const char* text) { return QString::fromUtf8(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }

const char* kFullRoutePrint = R"(===========================================================================
Interface List
 12...00 15 5d 01 02 03 ......Intel(R) Ethernet Connection (7) I219-V
  1...........................Software Loopback Interface 1
===========================================================================

IPv4 Route Table
===========================================================================
Active Routes:
Network Destination        Netmask          Gateway       Interface  Metric
          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.50     25
===========================================================================
Persistent Routes:
  Network Address          Netmask  Gateway Address  Metric
          0.0.0.0          0.0.0.0    192.168.1.254  Default
===========================================================================

IPv6 Route Table
===========================================================================
Active Routes:
  None
Persistent Routes:
  None
)";

class RoutePrintReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(RoutePrintReader, FindsTheGateway) {
  const ReaderCase& c = GetParam();
  const auto gateway = DesktopTunRouter::gatewayDeRoutePrint(crlf(c.text));
  if (c.expected) {
    // Stops the test here if nothing was found, so the next line never dereferences an empty
    // optional.
    ASSERT_TRUE(gateway.has_value());
    EXPECT_EQ(*gateway, QString::fromLatin1(*c.expected));
  } else {
    // The streamed text is evaluated only when the check fails, that is, when there is a gateway
    // to print.
    EXPECT_FALSE(gateway.has_value()) << gateway->toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RoutePrintReader,
    ::testing::Values(
        ReaderCase{"full output: the first gateway", kFullRoutePrint, "192.168.1.1"},
        ReaderCase{"on-link row first",
                   "IPv4 Route Table\nActive Routes:\nNetwork Destination        Netmask          Gateway       "
                   "Interface  Metric\n          0.0.0.0          0.0.0.0         On-link      10.0.0.5    281\n"
                   "          0.0.0.0          0.0.0.0         10.0.0.1      10.0.0.5     25\n",
                   "10.0.0.1"},
        ReaderCase{"two defaults: the first",
                   "Active Routes:\n          0.0.0.0          0.0.0.0      172.16.0.1    172.16.0.20     35\n"
                   "          0.0.0.0          0.0.0.0      192.168.8.1   192.168.8.30     50\n",
                   "172.16.0.1"},
        ReaderCase{"localized headers",
                   "Tabla de rutas IPv4\n===\nRutas activas:\nDestino de red        Máscara de red   Puerta de enlace   "
                   "Interfaz  Métrica\n          0.0.0.0          0.0.0.0      192.168.0.1    192.168.0.12     25\n",
                   "192.168.0.1"},
        ReaderCase{"only non-address gateways",
                   "Active Routes:\n          0.0.0.0          0.0.0.0         On-link      10.0.0.5    281\n"
                   "Persistent Routes:\n          0.0.0.0          0.0.0.0          Default\n",
                   std::nullopt},
        ReaderCase{"empty output", "", std::nullopt},
        ReaderCase{"a gateway that is not an address but looks close",
                   "          0.0.0.0          0.0.0.0      192.168.1.300    192.168.1.50     25\n", std::nullopt}));

class NetshInterfacesReader : public ::testing::TestWithParam<ReaderCase> {};

// Only the presence of an expected value is compared; the text "yes" in the cases is never read.
TEST_P(NetshInterfacesReader, SeesTheAdapterByItsExactName) {
  const ReaderCase& c = GetParam();
  EXPECT_EQ(DesktopTunRouter::adaptadorEnSalida(crlf(c.text)), c.expected.has_value());
}

// The adapter name is the last column and may contain spaces, as in the loopback row, so the name
// cannot be taken as the last word of a line.
const char* kInterfacesHead =
    "\nIdx     Met         MTU          State                Name\n"
    "---  ----------  ----------  ------------  ---------------------------\n"
    "  1          75  4294967295  connected     Loopback Pseudo-Interface 1\n"
    " 12          25        1500  connected     Ethernet\n";

std::string withRow(const char* row) { return std::string(kInterfacesHead) + row; }

// Kept alive for the cases' raw pointers.
const std::string kPresent = withRow(" 23          25        1500  connected     tarnektun\n\n");
const std::string kAbsent = std::string(kInterfacesHead) + "\n";
// A reader that compared only the first word of the name would accept this row.
const std::string kNumbered = withRow(" 24          25        1500  connected     tarnektun 2\n\n");
// A reader that only checked how the line ends, or searched for the name anywhere, would accept
// this row.
const std::string kPrefixed = withRow(" 25          25        1500  connected     xtarnektun\n\n");
// No blank line follows, so after crlf() the text ends right behind the name with one CR LF. A
// carriage return left on the name would break the exact match.
const std::string kLastLine = withRow(" 23          25        1500  connected     tarnektun\n");

INSTANTIATE_TEST_SUITE_P(Fixtures, NetshInterfacesReader,
                         ::testing::Values(ReaderCase{"present", kPresent.c_str(), "yes"},
                                           ReaderCase{"absent", kAbsent.c_str(), std::nullopt},
                                           ReaderCase{"tarnektun 2", kNumbered.c_str(), std::nullopt},
                                           ReaderCase{"xtarnektun", kPrefixed.c_str(), std::nullopt},
                                           ReaderCase{"CRLF on the last line", kLastLine.c_str(), "yes"}));

class IpRouteReader : public ::testing::TestWithParam<ReaderCase> {};

// The text goes in without crlf(), because this is output of the Linux ip tool.
TEST_P(IpRouteReader, FindsTheFirstDefaultVia) {
  const ReaderCase& c = GetParam();
  const auto gateway = DesktopTunRouter::gatewayDeIpRoute(QString::fromUtf8(c.text));
  // Both sides must agree before the values are compared, so the expected value below is present
  // whenever a gateway was found.
  ASSERT_EQ(gateway.has_value(), c.expected.has_value());
  if (gateway) {
    EXPECT_EQ(*gateway, QString::fromLatin1(*c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, IpRouteReader,
    ::testing::Values(ReaderCase{"one default", "default via 10.201.0.2 dev tkva1 \n", "10.201.0.2"},
                      ReaderCase{"two defaults", "default via 10.0.0.1 dev a metric 100\ndefault via 10.0.0.2 dev b\n",
                                 "10.0.0.1"},
                      ReaderCase{"a device-only default first", "default dev wg0 scope link\ndefault via 10.0.0.9 dev e\n",
                                 "10.0.0.9"},
                      ReaderCase{"no default", "", std::nullopt}));

// An empty canonical value means the text must be refused.
struct AddressCase {
  const char* text;
  std::optional<const char*> canonical;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class CanonicalAddress : public ::testing::TestWithParam<AddressCase> {};

// Accepted text comes back in one normal form, whatever way it was written, and refused text gives
// no value at all. ASSERT_EQ keeps the comparison below from reading an empty canonical value.
TEST_P(CanonicalAddress, OnlyRealAddressesReachACommandLine) {
  const auto out = DesktopTunRouter::canonicalAddress(QString::fromLatin1(GetParam().text));
  ASSERT_EQ(out.has_value(), GetParam().canonical.has_value()) << (out ? out->toStdString() : "none");
  if (out) {
    EXPECT_EQ(*out, QString::fromLatin1(*GetParam().canonical));
  }
}

// Outer white space is trimmed, and IPv6 is lower-cased and shortened: 2001:DB8:0:0::1 becomes
// 2001:db8::1. Text that goes on after the address is refused whole, not cut at the first space.
// Short forms such as 10.1 and scoped addresses such as fe80::1%eth0 are refused too, though some
// parsers take them.
INSTANTIATE_TEST_SUITE_P(Table, CanonicalAddress,
                         ::testing::Values(AddressCase{"192.168.1.1", "192.168.1.1"},
                                           AddressCase{" 10.0.0.1\r", "10.0.0.1"},
                                           AddressCase{"::ffff:203.0.113.7", "203.0.113.7"},  // mapped counts as IPv4
                                           AddressCase{"2001:DB8:0:0::1", "2001:db8::1"},
                                           AddressCase{"010.0.0.1", std::nullopt},  // octal to some tools
                                           AddressCase{"10.1", std::nullopt},
                                           AddressCase{"256.1.1.1", std::nullopt},
                                           AddressCase{"fe80::1%eth0", std::nullopt},
                                           AddressCase{"10.0.0.1 mask 0.0.0.0", std::nullopt},
                                           AddressCase{"On-link", std::nullopt}, AddressCase{"", std::nullopt}));

}  // namespace
