#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkInformation>
#include <vector>

#include "features/connection/domain/connectivity_source.h"

using namespace tarnek;

// The network-information backend is process-wide: ctest runs each test in a process of its own,
// so each starts with none loaded.
namespace {

struct Recorded {
  explicit Recorded(ConnectivitySource& source)
      : subscription(source.changes().subscribe([this](const QList<ConnectivityKind>& kinds) { lists.push_back(kinds); })) {}
  std::vector<QList<ConnectivityKind>> lists;
  Subscription subscription;
};

// Qt loads every backend plug-in to pick one, whether or not one then works on this machine.
bool backendPluginsMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/networkinformation/");
}

void emitBothChanges(QNetworkInformation* info) {
  emit info->reachabilityChanged(info->reachability());
  emit info->transportMediumChanged(info->transportMedium());
}

}  // namespace

TEST(QtConnectivitySource, LoadsTheBackendOnlyWhenStarted) {
  if (QNetworkInformation::instance() || backendPluginsMapped()) {
    GTEST_SKIP() << "a backend was loaded earlier in this process";
  }
  QtConnectivitySource source;
  Recorded seen(source);
  EXPECT_EQ(QNetworkInformation::instance(), nullptr) << "made, not started: nothing loaded";
  EXPECT_FALSE(backendPluginsMapped()) << "made, not started: no plug-in loaded";
  source.start();
  // Loading the default backend again succeeds exactly when start() loaded it.
  const bool loaded = QNetworkInformation::instance() != nullptr;
  EXPECT_EQ(loaded, QNetworkInformation::loadDefaultBackend());
  EXPECT_TRUE(seen.lists.empty()) << "loading publishes nothing of its own";
  if (loaded) {
    emitBothChanges(QNetworkInformation::instance());
    EXPECT_EQ(seen.lists.size(), 2u);
  }
}

// The REST client's offline check may load a backend first (on the first request); the source
// then follows that backend, from its start on, with one list per change however often started.
TEST(QtConnectivitySource, FollowsABackendLoadedElsewhereFromItsStartOn) {
  QtConnectivitySource source;
  Recorded seen(source);
  if (!QNetworkInformation::instance() && !QNetworkInformation::loadBackendByName(u"glib")) {
    GTEST_SKIP() << "no glib network-information backend here";
  }
  QNetworkInformation* info = QNetworkInformation::instance();
  ASSERT_NE(info, nullptr);
  emitBothChanges(info);
  EXPECT_TRUE(seen.lists.empty()) << "not started: nothing published";

  source.start();
  source.start();
  EXPECT_EQ(QNetworkInformation::instance(), info) << "the loaded backend is kept";
  emitBothChanges(info);
  ASSERT_EQ(seen.lists.size(), 2u);
  for (const auto& kinds : seen.lists) EXPECT_EQ(kinds.size(), 1) << "one kind per list";
}
