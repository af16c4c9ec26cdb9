/*
 * Checks how network readings become connectivity kinds, and which platform source stands behind
 * them. A fake status feeds a NetworkConnectivitySource, which publishes nothing until start() and
 * then turns a change into a one-element list for its subscribers. The later tests use the real
 * status classes and inspect the process itself for loaded Qt plug-ins. Loading cannot be undone
 * for such a check, so they skip when a backend is already present.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkInformation>
#include <vector>

#include "core/platform/network_status.h"
#include "features/connection/domain/connectivity_source.h"

#if defined(Q_OS_LINUX)
#include "core/platform/linux/linux_network_status.h"
#endif

using namespace tarnek;

namespace {

// The callback writes through `this`, so a Recorded must stay where it was built. `lists` is
// declared before `subscription`, so it exists before the first callback and is destroyed after
// the subscription.
struct Recorded {
  explicit Recorded(ConnectivitySource& source)
      : subscription(source.changes().subscribe([this](const QList<ConnectivityKind>& kinds) { lists.push_back(kinds); })) {}
  std::vector<QList<ConnectivityKind>> lists;
  Subscription subscription;
};

class FakeNetworkStatus final : public NetworkStatus {
 public:
  std::optional<NetworkReading> current() override { return reading; }
  void watch() override { ++watches; }
  // The reading is stored before it is published, so a listener that calls current() from its
  // callback gets the new value.
  void change(NetworkReading r) {
    reading = r;
    changes_.publish(r);
  }
  std::optional<NetworkReading> reading;
  int watches = 0;
};

TEST(NetworkConnectivitySource, FollowsTheStatusFromItsStartOnWithOneKindPerChange) {
  FakeNetworkStatus status;
  NetworkConnectivitySource source(status);
  Recorded seen(source);
  // The recorder is already subscribed here, so an early publication would be caught. This reading
  // is also not replayed later: the list is still empty after start().
  status.change({true, NetworkMedium::wifi});
  EXPECT_EQ(status.watches, 0) << "made, not started: the platform is not followed";
  EXPECT_TRUE(seen.lists.empty()) << "not started: nothing published";

  source.start();
  source.start();
  EXPECT_EQ(status.watches, 1);
  EXPECT_TRUE(seen.lists.empty()) << "starting publishes nothing of its own";
  status.change({false, NetworkMedium::wifi});
  status.change({true, NetworkMedium::ethernet});
  ASSERT_EQ(seen.lists.size(), 2u) << "one list per change, however often started";
  EXPECT_EQ(seen.lists[0], QList<ConnectivityKind>{ConnectivityKind::none});
  EXPECT_EQ(seen.lists[1], QList<ConnectivityKind>{ConnectivityKind::ethernet});
}

// A false flag outranks the medium, so {false, ethernet} gives none, while {true, unknown} gives
// other.
TEST(NetworkConnectivitySource, NamesEveryReadingAsTheRestClientDoes) {
  struct Case {
    NetworkReading reading;
    ConnectivityKind kind;
    const char* name;
  };
  const std::vector<Case> cases = {
      {{false, NetworkMedium::ethernet}, ConnectivityKind::none, "none"},
      {{false, NetworkMedium::unknown}, ConnectivityKind::none, "none"},
      {{true, NetworkMedium::ethernet}, ConnectivityKind::ethernet, "ethernet"},
      {{true, NetworkMedium::wifi}, ConnectivityKind::wifi, "wifi"},
      {{true, NetworkMedium::cellular}, ConnectivityKind::mobile, "mobile"},
      {{true, NetworkMedium::bluetooth}, ConnectivityKind::bluetooth, "bluetooth"},
      {{true, NetworkMedium::unknown}, ConnectivityKind::other, "other"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetworkConnectivitySource::kindOf(c.reading), c.kind) << c.name;
    EXPECT_EQ(connectivityKindName(c.reading), QLatin1String(c.name));
  }
}

// Qt loads every network-information backend plug-in to pick one, whether or not one then works.
// ctest runs each test in a process of its own, so each starts with none loaded.
bool backendPluginsMapped() {
  // A loaded plug-in shows up in the process's memory map under its directory name. Where this
  // file cannot be opened the answer is false.
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/networkinformation/");
}

TEST(QtNetworkStatus, LoadsTheBackendOnlyWhenAsked) {
  if (QNetworkInformation::instance() || backendPluginsMapped()) {
    GTEST_SKIP() << "a backend was loaded earlier in this process";
  }
  QtNetworkStatus status;
  EXPECT_FALSE(backendPluginsMapped()) << "made, not asked: no plug-in loaded";
  status.watch();
  status.watch();
  // Loading the default backend again succeeds exactly when watch() loaded it.
  const bool loaded = QNetworkInformation::instance() != nullptr;
  // `loaded` is taken before this call because loadDefaultBackend() can itself create the
  // instance.
  EXPECT_EQ(loaded, QNetworkInformation::loadDefaultBackend());
  if (!loaded) {
    EXPECT_EQ(status.current(), std::nullopt) << "without a backend nothing can be told";
  }
}

#if defined(Q_OS_LINUX)
// On Linux the client follows the kernel itself: Qt's backends bring glib's network monitor, with
// its libraries and a D-Bus thread, or need NetworkManager to tell anything.
TEST(NetworkStatusSystem, IsTheKernelsOnLinuxAndLoadsNoQtBackend) {
  if (QNetworkInformation::instance() || backendPluginsMapped()) {
    GTEST_SKIP() << "a backend was loaded earlier in this process";
  }
  NetworkStatus& status = NetworkStatus::system();
  // A pointer cast gives null for another type, so a wrong implementation fails the expectation
  // instead of throwing.
  EXPECT_NE(dynamic_cast<LinuxNetworkStatus*>(&status), nullptr);
  EXPECT_EQ(&status, &NetworkStatus::system());
  EXPECT_TRUE(status.current().has_value()) << "the interfaces of this machine can be listed";
  status.watch();
  // Checked after both current() and watch(), so a plug-in loaded by either would be seen.
  EXPECT_FALSE(backendPluginsMapped());
}
#endif

}  // namespace
