/*
 * Feeds made-up kernel tables and link lists to the code that decides whether the machine is
 * online and over which medium. The first tests take the pure steps one by one: finding the
 * default route's interface, classing a link, and reducing links plus route to one reading. The
 * later ones drive LinuxNetworkStatus through a FakeMachine, whose pipe wakes the monitor, while
 * Published records what is announced. There a test changes the tables first, then signals, then
 * spins the event loop until the reading arrives.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <net/if_arp.h>
#include <unistd.h>

#include <QMap>
#include <vector>

#include "core/platform/linux/linux_network_status.h"
#include "support/spin_until.h"

using namespace tarnek;
using tarnek::testing::spinUntil;

namespace {

// /proc/net/route as the kernel writes it: a header line, then tab-separated hexadecimal fields.
const QByteArray kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

QByteArray v4Route(const char* iface, const char* destination, const char* flags, int metric, const char* mask) {
  return QByteArray(iface) + '\t' + destination + "\t0102000C\t" + flags + "\t0\t0\t" + QByteArray::number(metric) +
         '\t' + mask + "\t0\t0\t0\n";
}

// Shared by the IPv4 and IPv6 suites. An empty expected name means that the table holds no usable
// default route.
struct RouteCase {
  const char* name;
  QByteArray table;
  QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RouteCase; a failure then shows the case's name instead of a dump of the struct.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class DefaultRouteV4 : public ::testing::TestWithParam<RouteCase> {};

TEST_P(DefaultRouteV4, NamesTheBestDefaultRoutesInterface) {
  EXPECT_EQ(defaultRouteInterfaceV4(GetParam().table), GetParam().expected);
}

// Flags are hexadecimal bits: 0003 includes the up bit 0001, 0002 lacks it, and 0201 is up but
// carries the reject bit. The rows to be skipped have metric 0, so wrongly accepting tun0 or eth1
// would beat the right answer at 600 or 50. The flags "zz" do not parse, which drops the whole
// eth8 row.
INSTANTIATE_TEST_SUITE_P(
    Tables, DefaultRouteV4,
    ::testing::Values(
        RouteCase{"one default", kRouteHeader + v4Route("eth0", "00000000", "0003", 100, "00000000"), "eth0"},
        // Routes to networks are not default routes, whatever their order.
        RouteCase{"network routes only",
                  kRouteHeader + v4Route("eth0", "0002000A", "0001", 0, "00FFFFFF") +
                      v4Route("wlan0", "00000080", "0001", 0, "00000080"),
                  ""},
        // A VPN's 0.0.0.0/1 has a zero destination but not a zero mask.
        RouteCase{"half of the space is not a default",
                  kRouteHeader + v4Route("tun0", "00000000", "0001", 0, "00000080") +
                      v4Route("wlan0", "00000000", "0003", 600, "00000000"),
                  "wlan0"},
        RouteCase{"lowest metric wins",
                  kRouteHeader + v4Route("wlan0", "00000000", "0003", 600, "00000000") +
                      v4Route("eth0", "00000000", "0003", 100, "00000000"),
                  "eth0"},
        RouteCase{"a route that is not up is skipped",
                  kRouteHeader + v4Route("eth0", "00000000", "0002", 0, "00000000"), ""},
        RouteCase{"a reject route is skipped",
                  kRouteHeader + v4Route("eth1", "00000000", "0201", 0, "00000000") +
                      v4Route("eth0", "00000000", "0003", 50, "00000000"),
                  "eth0"},
        RouteCase{"header only", kRouteHeader, ""},
        RouteCase{"empty or unreadable", "", ""},
        RouteCase{"garbled lines are skipped",
                  kRouteHeader + "eth9 zz\n" + v4Route("eth8", "00000000", "zz", 0, "00000000") +
                      v4Route("eth0", "00000000", "0003", 0, "00000000"),
                  "eth0"}));

// Builds one IPv6 row. Unlike the IPv4 table there is no header line, the fields are separated by
// spaces and the device name comes last. Prefix length and metric are both hexadecimal, so prefix
// 20 means /32.
QByteArray v6Route(const char* destination, const char* prefix, const char* metric, const char* flags, const char* dev) {
  return QByteArray(destination) + ' ' + prefix + " 00000000000000000000000000000000 00 " +
         "fe800000000000000000000000000001 " + metric + " 00000001 00000000 " + flags + "     " + dev + '\n';
}

// The address :: as 32 hex digits. It makes a default route only together with prefix 00; with
// prefix 01 the same digits mean ::/1.
const char* kZero = "00000000000000000000000000000000";

class DefaultRouteV6 : public ::testing::TestWithParam<RouteCase> {};

TEST_P(DefaultRouteV6, NamesTheBestDefaultRoutesInterface) {
  EXPECT_EQ(defaultRouteInterfaceV6(GetParam().table), GetParam().expected);
}

// In the hexadecimal case 0000000a is 10 and loses to 9; a decimal parser would stumble over the
// letter. The lo row's metric ffffffff needs the full unsigned 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    Tables, DefaultRouteV6,
    ::testing::Values(
        RouteCase{"one default", v6Route(kZero, "00", "00000400", "00000003", "eth0"), "eth0"},
        // The kernel lists unreachable defaults on lo with the reject flag.
        RouteCase{"loopback reject routes are skipped",
                  v6Route(kZero, "00", "ffffffff", "00200200", "lo") + v6Route(kZero, "00", "00000400", "00000003", "wlan0"),
                  "wlan0"},
        RouteCase{"a prefix is not a default",
                  v6Route("20010db8000000000000000000000000", "20", "00000100", "00000001", "eth0"), ""},
        RouteCase{"::/1 is not a default", v6Route(kZero, "01", "00000000", "00000001", "tun0"), ""},
        RouteCase{"lowest metric wins",
                  v6Route(kZero, "00", "00000600", "00000003", "wlan0") + v6Route(kZero, "00", "00000100", "00000003", "eth0"),
                  "eth0"},
        RouteCase{"metric is hexadecimal",
                  v6Route(kZero, "00", "0000000a", "00000003", "eth1") + v6Route(kZero, "00", "00000009", "00000003", "eth0"),
                  "eth0"},
        RouteCase{"empty", "", ""}));

// The DEVTYPE line decides first, and the hardware type is the fallback when that line is absent
// or names no known medium. So wwan is cellular even with ARPHRD_NONE, while bridge falls through
// to ARPHRD_ETHER and becomes ethernet. A hardware type of -1 with no uevent text leaves the
// medium unknown.
TEST(NetworkMediumFor, TellsLinksApartByDeviceTypeThenHardwareType) {
  struct Case {
    int hardwareType;
    QByteArray uevent;
    NetworkMedium expected;
  };
  const std::vector<Case> cases = {
      {ARPHRD_ETHER, "INTERFACE=eth0\nIFINDEX=2\n", NetworkMedium::ethernet},
      // Wi-Fi and many modems present themselves as Ethernet links: the device type tells.
      {ARPHRD_ETHER, "DEVTYPE=wlan\nINTERFACE=wlan0\nIFINDEX=3\n", NetworkMedium::wifi},
      {ARPHRD_ETHER, "DEVTYPE=wwan\nINTERFACE=wwan0\n", NetworkMedium::cellular},
      {ARPHRD_NONE, "DEVTYPE=wwan\n", NetworkMedium::cellular},
      {ARPHRD_ETHER, "DEVTYPE=bluetooth\nINTERFACE=bnep0\n", NetworkMedium::bluetooth},
      // Devices of other kinds (bridges, VLANs) that carry Ethernet frames.
      {ARPHRD_ETHER, "DEVTYPE=bridge\n", NetworkMedium::ethernet},
      {ARPHRD_PPP, "", NetworkMedium::unknown},
      {ARPHRD_NONE, "DEVTYPE=wireguard\n", NetworkMedium::unknown},
      {-1, "", NetworkMedium::unknown},
      // A sysfs file we could not read (a link of another network namespace).
      {ARPHRD_ETHER, "", NetworkMedium::ethernet},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mediumFor(c.hardwareType, c.uevent), c.expected) << c.uevent.toStdString() << " type " << c.hardwareType;
  }
}

// The loopback flag is derived from the hardware type so that the two cannot disagree. The medium
// is set directly and does not pass through mediumFor().
NetworkLink link(const char* name, bool up, bool address, int type, NetworkMedium medium = NetworkMedium::ethernet) {
  return NetworkLink{.name = QString::fromLatin1(name), .up = up, .loopback = type == ARPHRD_LOOPBACK,
                     .hasAddress = address, .hardwareType = type, .medium = medium};
}

// To count, a link must be up, have an address and be neither loopback nor a tunnel. The wg and
// ppp links both have an unknown medium, yet ppp counts and wg does not, so an unknown medium
// alone must not rule a link out.
TEST(NetworkReadingFrom, CountsOnlyLinksThatCanCarryTraffic) {
  const NetworkLink lo = link("lo", true, true, ARPHRD_LOOPBACK, NetworkMedium::unknown);
  const NetworkLink eth = link("eth0", true, true, ARPHRD_ETHER);
  const NetworkLink wlan = link("wlan0", true, true, ARPHRD_ETHER, NetworkMedium::wifi);
  const NetworkLink wg = link("wg0", true, true, ARPHRD_NONE, NetworkMedium::unknown);
  const NetworkLink ppp = link("ppp0", true, true, ARPHRD_PPP, NetworkMedium::unknown);
  // A default-made reading means offline. It is a definite answer, unlike the std::nullopt that
  // LinuxNetworkStatus gives when the links cannot be listed.
  const NetworkReading none{};
  struct Case {
    const char* name;
    std::vector<NetworkLink> links;
    QString route;
    NetworkReading expected;
  };
  // The route only chooses among links that count; failing that, the first such link in list order
  // is taken. With lo, wg, wlan, eth and the route on wg0, the first two are ruled out and wlan
  // gives wifi.
  const std::vector<Case> cases = {
      {"nothing listed", {}, "", none},
      {"loopback alone", {lo}, "", none},
      {"a link without an address", {lo, link("eth0", true, false, ARPHRD_ETHER)}, "", none},
      {"a link without carrier", {lo, link("eth0", false, true, ARPHRD_ETHER)}, "", none},
      // What is left when the cable goes while the VPN's own interface stands.
      {"a tunnel alone", {lo, wg}, "wg0", none},
      {"an Ethernet link", {lo, eth}, "", {true, NetworkMedium::ethernet}},
      {"the default route's link", {lo, eth, wlan}, "wlan0", {true, NetworkMedium::wifi}},
      {"the first link when the route is a tunnel's", {lo, wg, wlan, eth}, "wg0", {true, NetworkMedium::wifi}},
      {"the first link when the route names no listed link", {eth, wlan}, "eth7", {true, NetworkMedium::ethernet}},
      {"a dial-up link counts, of unknown medium", {lo, ppp}, "ppp0", {true, NetworkMedium::unknown}},
  };
  for (const Case& c : cases) EXPECT_EQ(readingFrom(c.links, c.route), c.expected) << c.name;
}

// A machine whose tables the test sets, and a pipe standing in for the rtnetlink socket.
struct FakeMachine {
  // An empty list is a machine without interfaces; std::nullopt stands for a listing that failed.
  // The two lead to different answers, so they must not be merged.
  std::optional<std::vector<NetworkLink>> links = std::vector<NetworkLink>{};
  QMap<QString, QByteArray> files;
  // Counts listings of the links, not file reads, which is how the tests tell a fresh reading from
  // a remembered one.
  int reads = 0;
  int pipeEnds[2] = {-1, -1};
  bool monitorAvailable = true;

  // Non-blocking ends let a reader drain the pipe until it is empty without hanging the test's
  // event loop.
  FakeMachine() { EXPECT_EQ(::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC), 0); }
  // The read end is left alone because openMonitor may have handed it to the status object; tests
  // in which that does not happen close it themselves.
  ~FakeMachine() {
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
  }
  // The lambdas hold a pointer to this machine and look at its fields on each call, so later edits
  // show up at the next read. The machine must therefore outlive the status object and stay where
  // it is.
  LinuxNetworkStatus::Sources sources() {
    LinuxNetworkStatus::Sources s;
    s.links = [this] {
      ++reads;
      return links;
    };
    // A path that was not set gives an empty array, just like a file that cannot be read.
    s.readFile = [this](const QString& path) { return files.value(path); };
    s.openMonitor = [this] { return monitorAvailable ? pipeEnds[0] : -1; };
    return s;
  }
  // Something changed: the monitor turns readable.
  void signal() { ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1); }
  // Closing the write end makes the reader see end of file. The -1 keeps the destructor from
  // closing the descriptor twice, by which time its number might belong to something else.
  void closeMonitor() {
    ::close(pipeEnds[1]);
    pipeEnds[1] = -1;
  }
};

// Records published readings in order. The subscription is declared after the vector, so it is
// made last and destroyed first, and no callback can reach a dead vector. The callback captures
// this, so the object must not be moved.
struct Published {
  explicit Published(NetworkStatus& status)
      : subscription(status.changes().subscribe([this](const NetworkReading& r) { readings.push_back(r); })) {}
  std::vector<NetworkReading> readings;
  Subscription subscription;
};

TEST(LinuxNetworkStatus, PublishesEachChangedReadingOnceTheMonitorWakes) {
  FakeMachine machine;
  machine.links = std::vector{link("lo", true, true, ARPHRD_LOOPBACK), link("eth0", true, true, ARPHRD_ETHER)};
  machine.files[QStringLiteral("/sys/class/net/eth0/uevent")] = "DEVTYPE=wlan\n";
  LinuxNetworkStatus status(machine.sources());
  Published seen(status);
  EXPECT_EQ(status.current(), (NetworkReading{true, NetworkMedium::wifi})) << "the link's kind comes from sysfs";

  status.watch();
  // Calling watch() again while already following has to be harmless.
  status.watch();
  machine.signal();
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen.readings.empty()) << "a wake-up that changed nothing publishes nothing";

  (*machine.links)[1].up = false;
  machine.signal();
  ASSERT_TRUE(spinUntil([&] { return seen.readings.size() == 1; }));
  EXPECT_EQ(seen.readings[0], NetworkReading{});
  EXPECT_EQ(status.current(), NetworkReading{});

  (*machine.links)[1].up = true;
  // Two things change before one signal: the link comes back and its uevent file is gone. With no
  // DEVTYPE the hardware type decides, so the new reading says ethernet where the first said wifi.
  machine.files.remove(QStringLiteral("/sys/class/net/eth0/uevent"));
  machine.signal();
  ASSERT_TRUE(spinUntil([&] { return seen.readings.size() == 2; }));
  EXPECT_EQ(seen.readings[1], (NetworkReading{true, NetworkMedium::ethernet}));
}

TEST(LinuxNetworkStatus, AnswersFromTheLatestChangeWhileFollowingAndReadsAfreshOtherwise) {
  FakeMachine machine;
  machine.links = std::vector{link("eth0", true, true, ARPHRD_ETHER)};
  LinuxNetworkStatus status(machine.sources());
  status.current();
  status.current();
  EXPECT_EQ(machine.reads, 2) << "before watch(): every call reads the tables";

  status.watch();
  // Taken after watch(), which may itself read the tables.
  const int afterWatch = machine.reads;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(status.current(), (NetworkReading{true, NetworkMedium::ethernet}));
  EXPECT_EQ(machine.reads, afterWatch) << "while following, requests cost no read";

  // The monitor ends: the reading can no longer be trusted to follow the machine.
  machine.closeMonitor();
  // The end of the pipe by itself causes a read. Waiting for it makes sure that the status has
  // noticed the loss before the links are emptied without a signal; current() must then find the
  // empty list by reading again.
  ASSERT_TRUE(spinUntil([&] { return machine.reads > afterWatch; }));
  machine.links = std::vector<NetworkLink>{};
  EXPECT_EQ(status.current(), NetworkReading{});
}

TEST(LinuxNetworkStatus, TellsNothingWhenTheInterfacesCannotBeListed) {
  FakeMachine machine;
  machine.links.reset();
  machine.monitorAvailable = false;
  LinuxNetworkStatus status(machine.sources());
  Published seen(status);
  // Not knowing is std::nullopt, not an offline reading, so callers can tell the two apart.
  EXPECT_EQ(status.current(), std::nullopt);
  status.watch();
  EXPECT_EQ(status.current(), std::nullopt) << "without a monitor it still reads afresh";
  machine.links = std::vector{link("eth0", true, true, ARPHRD_ETHER)};
  EXPECT_EQ(status.current(), (NetworkReading{true, NetworkMedium::ethernet}));
  // Reading afresh through current() changes the answer but announces nothing; publishing belongs
  // to the monitor's wake-ups.
  EXPECT_TRUE(seen.readings.empty());
  ::close(machine.pipeEnds[0]);
}

// Names the kernel would never give are not put into a sysfs path.
TEST(LinuxNetworkStatus, ReadsSysfsOnlyForPlainInterfaceNames) {
  FakeMachine machine;
  machine.links = std::vector{link("..", true, true, ARPHRD_ETHER), link("a/b", true, true, ARPHRD_ETHER)};
  QStringList asked;
  LinuxNetworkStatus::Sources sources = machine.sources();
  // Every file claims to be a wlan uevent. If either name were put into a path, as in
  // /sys/class/net/../uevent, the reading would come out as wifi and not as the ethernet of the
  // hardware type.
  sources.readFile = [&asked](const QString& path) {
    asked << path;
    return QByteArray("DEVTYPE=wlan\n");
  };
  LinuxNetworkStatus status(sources);
  EXPECT_EQ(status.current(), (NetworkReading{true, NetworkMedium::ethernet}));
  // Files outside /sys, such as the route tables, may still be asked for.
  for (const QString& path : asked) EXPECT_FALSE(path.startsWith(u"/sys/")) << path.toStdString();
  ::close(machine.pipeEnds[0]);
}

}  // namespace
