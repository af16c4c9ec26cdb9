/*
 * Checks how the container makes its parts on first use and what it keeps: a failed provider stays
 * failed, a working one returns the same object, and connectivity starts once. The tests share a
 * fixture with a temporary directory, virtual time, an in-memory secure store and an API client
 * told that there is no network.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/di/app_container.h"
#include "core/async/manual_scheduler.h"
#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "support/connection_harness.h"
#include "support/memory_secure_store.h"

using namespace tarnek;

namespace {
struct ContainerFixture {
  // Members are destroyed in reverse order: the container goes before the store and the scheduler
  // it was given pointers to, and the directory goes last.
  QTemporaryDir dir;
  ManualScheduler scheduler;
  KeyValueStore store;
  std::unique_ptr<AppContainer> container;

  explicit ContainerFixture(bool openBoxes, const std::function<void(AppContainer::Options&)>& adjust = {}) {
    store.setRoot(dir.path());
    if (openBoxes) {
      EXPECT_TRUE(initializeDependencies(store).isSuccess());
    }
    AppContainer::Options o;
    o.scheduler = &scheduler;
    o.store = &store;
    o.paths = PlatformPaths::under(dir.path());
    o.makeSecureStore = [] { return std::make_unique<tarnek::testing::MemorySecureStore>(); };
    o.apiOptions = [] {
      ApiClientOptions api;
      api.baseUrl = QUrl("https://127.0.0.1:9/v1");
      api.connectivity = []() -> std::optional<QStringList> { return QStringList{}; };  // offline: nothing sent
      return api;
    };
    // Runs after the defaults, so a test can replace any option before the container takes them.
    if (adjust) adjust(o);
    container = std::make_unique<AppContainer>(std::move(o));
  }
  ~ContainerFixture() { store.closeAll(); }
};
}  // namespace

TEST(AppContainer, ProvidersAreOnceOnlyAndAFailedOneStaysFailed) {
  ContainerFixture f(false);
  // This first failing call matters: opening the boxes afterwards must not revive themeMode(),
  // while locale(), first asked once they are open, works.
  EXPECT_THROW(f.container->themeMode(), AppError) << "the settings box is not open";
  f.store.setRoot(f.dir.path());
  ASSERT_TRUE(initializeDependencies(f.store).isSuccess());
  EXPECT_THROW(f.container->themeMode(), AppError) << "no automatic retry once failed";
  EXPECT_NO_THROW(f.container->locale()) << "a provider never tried before works";
  EXPECT_EQ(&f.container->apiClient(), &f.container->apiClient());
}

TEST(AppContainer, SessionRestoreStartsAndRoleFollowsTheUser) {
  ContainerFixture f(true);
  auto& notifier = f.container->authNotifier();
  f.scheduler.advance(Millis(1000));
  EXPECT_EQ(notifier.state().status, AuthStatus::unauthenticated) << "nothing stored: signed out";
  EXPECT_EQ(f.container->userRole(), UserRole::user);
  EXPECT_EQ(f.container->selectedRegion().state(), QString("us"));
}

// The connectivity source is made with the connection manager, before the window's first frame,
// but follows the machine only once the client starts it; a source made after that starts at once.
TEST(AppContainer, ConnectivityIsFollowedFromStartConnectivityOnwards) {
  for (const bool managerFirst : {true, false}) {
    SCOPED_TRACE(managerFirst ? "manager made before the start" : "manager made after the start");
    tarnek::testing::FakeConnectivity* source = nullptr;
    ContainerFixture f(true, [&source](AppContainer::Options& o) {
      o.makeBaseEngine = [] { return std::make_shared<MockTunnelEngine>(); };
      o.makeConnectivity = [&source] {
        auto made = std::make_unique<tarnek::testing::FakeConnectivity>();
        source = made.get();
        return made;
      };
    });
    if (managerFirst) {
      f.container->connectionManager();
      ASSERT_NE(source, nullptr);
      EXPECT_EQ(source->starts, 0) << "made for the manager, not started";
    }
    // Called twice on purpose: the second call must not raise starts to 2.
    f.container->startConnectivity();
    f.container->startConnectivity();
    // Only connectionManager() has the source made, so with managerFirst false the pointer is
    // still null here.
    EXPECT_EQ(source != nullptr, managerFirst) << "starting makes no source of its own";
    f.container->connectionManager();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->starts, 1) << "started once";
  }
}
