/*
 * Covers two decisions: which actions a quick toggle takes for a tunnel status, and where the box
 * files go for an API host. The first test swaps each action for a lambda that writes to a log and
 * compares the order; the second opens real boxes in a temporary directory and looks for their
 * files.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/di/quick_toggle.h"
#include "core/app_environment/app_environment.h"
#include "core/storage/kv_store.h"
#include "support/task_probe.h"

using namespace tarnek;
namespace tt = tarnek::testing;

TEST(QuickToggle, TableByTunnelStatus) {
  struct Case {
    TunnelStatus status;
    bool identityOk;
    QStringList expected;
  } cases[] = {
      {TunnelStatus::disconnecting, true, {}},
      {TunnelStatus::connected, true, {"disconnect"}},
      {TunnelStatus::connecting, true, {"disconnect"}},
      {TunnelStatus::negotiating, true, {"disconnect"}},
      {TunnelStatus::disconnected, true, {"ensure", "connect:d1"}},
      {TunnelStatus::reconnecting, true, {"ensure", "connect:d1"}},
      {TunnelStatus::failed, true, {"ensure", "connect:d1"}},
      {TunnelStatus::failed, false, {"ensure"}},
  };
  for (const auto& c : cases) {
    QStringList log;
    QuickToggleActions a;
    a.status = [&] { return c.status; };
    a.disconnect = [&]() -> QCoro::Task<void> {
      log << "disconnect";
      co_return;
    };
    a.ensureIdentity = [&]() -> QCoro::Task<Result<DeviceIdentity>> {
      log << "ensure";
      if (!c.identityOk) co_return fail("NETWORK_ERROR", "x");
      co_return Success{DeviceIdentity{"d1", "pk"}};
    };
    a.startConnect = [&](const DeviceIdentity& id) { log << "connect:" + id.deviceId; };
    tt::waitFor(runQuickToggle(a));
    EXPECT_EQ(log, c.expected) << tunnelStatusName(c.status).toStdString();
  }
}

// Non-production builds keep the five boxes under dev/; the production host in any case does not.
TEST(StoreRoot, DevSubfolderFollowsTheApiHost) {
  // The row with capitals shows that the host is matched without regard to case.
  struct Case {
    const char* url;
    bool underDev;
  } cases[] = {{"https://127.0.0.1:47443/v1", true},
               {"https://API.TARNEKVPN.example/v1", false},
               {"https://api.tarnekvpn.example/v1", false}};
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const auto paths = PlatformPaths::under(dir.path());
    KeyValueStore store;
    // The root has to be set before initializeDependencies() opens the boxes under it.
    initStore(store, paths,
              AppEnvironment::dataSubdirectoryPara(AppEnvironment::esProduccionPara(c.url, "api.tarnekvpn.example")));
    ASSERT_TRUE(initializeDependencies(store).isSuccess()) << c.url;
    const QString base = paths.applicationSupport() + (c.underDev ? "/dev" : "");
    for (const char* box : {"config_cache", "servers_cache", "connection_profile_cache", "settings", "settings_flags"}) {
      EXPECT_TRUE(QFile::exists(base + "/" + box + ".kvs")) << c.url << " " << box;
      EXPECT_TRUE(QFile::exists(base + "/" + box + ".lock")) << c.url << " " << box;
    }
    if (!c.underDev) {
      EXPECT_FALSE(QFile::exists(paths.applicationSupport() + "/dev")) << c.url;
    }
    // Releases the box files before dir removes its folder at the end of the iteration.
    store.closeAll();
  }
}
