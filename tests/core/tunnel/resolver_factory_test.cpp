/*
 * Checks the resolver that caches one tunnel engine per protocol, and the factory that picks an
 * engine for a platform, with in-process stubs in place of real tunnels. ResolverRig gives the
 * resolver a factory of StubEngines and records what the resolver's two merged streams deliver, so
 * a test publishes on a stub and then reads the vectors. The factory tests pass in a fake
 * TunnelPlatform whose makers throw or return null, and look at the concrete type that comes back.
 * The last test feeds readings to a small counter and needs no engine.
 */
#include <gtest/gtest.h>

#include "core/async/manual_scheduler.h"
#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "core/tunnel/engines/unavailable_tunnel_engine.h"
#include "core/tunnel/engines/xray_tunnel_engine.h"
#include "core/tunnel/tunnel_engine_factory.h"
#include "core/tunnel/tunnel_engine_resolver.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::observe;

namespace {

// Publishes on demand; disconnect can be made to throw.
class StubEngine final : public TunnelEngine {
 public:
  Broadcast<TunnelStatus>& statusStream() override { return status; }
  Broadcast<ByteStats>& statsStream() override { return stats; }
  TunnelStatus currentStatus() const override { return TunnelStatus::disconnected; }
  QCoro::Task<Result<void>> connect(TunnelConfig) override { co_return Success{}; }
  // The count goes up before the throw, so an engine that fails still shows that it was asked.
  QCoro::Task<void> disconnect() override {
    ++disconnects;
    if (throwOnDisconnect) throw std::runtime_error("boom");
    co_return;
  }
  QCoro::Task<Result<void>> setProtocol(VpnProtocol) override { co_return Success{}; }
  QCoro::Task<void> ensurePermission() override { co_return; }
  // Closes both streams as well as counting, so a test can tell a disposed engine from one that
  // was only unsubscribed.
  void dispose() override {
    ++disposals;
    status.close();
    stats.close();
  }
  Broadcast<TunnelStatus> status;
  Broadcast<ByteStats> stats;
  int disconnects = 0;
  int disposals = 0;
  bool throwOnDisconnect = false;
};

// Member order matters. The maps and vectors that the lambdas write to are built before the
// resolver and the subscriptions, and the subscriptions are destroyed first. The lambdas capture
// this, so a rig must stay where it was built.
struct ResolverRig {
  // Filled by the factory lambda, so a protocol has to be resolved before made[p] is used:
  // operator[] on a missing key would insert a null pointer.
  std::map<VpnProtocol, std::shared_ptr<StubEngine>> made;
  int factoryCalls = 0;
  DefaultTunnelEngineResolver resolver{[this](VpnProtocol p) {
    ++factoryCalls;
    auto e = std::make_shared<StubEngine>();
    made[p] = e;
    return e;
  }};
  std::vector<TunnelStatus> statuses;
  std::vector<std::int64_t> statsIn;
  Subscription a = resolver.statusStream().subscribe([this](const TunnelStatus& s) { statuses.push_back(s); });
  Subscription b = resolver.statsStream().subscribe([this](const ByteStats& s) { statsIn.push_back(s.bytesIn); });
};

}  // namespace

TEST(TunnelEngineResolver, CachesAndForwardsStatusesOfEveryEngine) {
  ResolverRig rig;
  auto wg = rig.resolver.resolve(VpnProtocol::wireguard);
  EXPECT_EQ(rig.resolver.resolve(VpnProtocol::wireguard), wg);
  EXPECT_EQ(rig.factoryCalls, 1);
  // A second subscription to the cached engine would deliver each of its statuses twice.
  EXPECT_EQ(rig.made[VpnProtocol::wireguard]->status.subscriberCount(), 1u) << "no second subscription";
  auto ws = rig.resolver.resolve(VpnProtocol::websocket);
  EXPECT_EQ(rig.resolver.activeEngines(), (std::vector<std::shared_ptr<TunnelEngine>>{wg, ws}));
  // Resolving an engine does not activate it, yet the statuses published below come through from
  // both.
  EXPECT_EQ(rig.resolver.activeEngine(), nullptr);
  rig.made[VpnProtocol::wireguard]->status.publish(TunnelStatus::connecting);
  rig.made[VpnProtocol::websocket]->status.publish(TunnelStatus::disconnecting);
  EXPECT_EQ(rig.statuses, (std::vector{TunnelStatus::connecting, TunnelStatus::disconnecting}));
}

TEST(TunnelEngineResolver, StatisticsOnlyFromTheActiveEngineJudgedPerValue) {
  ResolverRig rig;
  rig.resolver.resolve(VpnProtocol::wireguard);
  auto& wg = rig.made[VpnProtocol::wireguard]->stats;
  wg.publish(ByteStats{1, 0, {}});  // nothing active: dropped
  rig.resolver.markActive(VpnProtocol::websocket);
  EXPECT_EQ(rig.resolver.activeEngine(), nullptr) << "marked but not resolved yet";
  // Dropped: websocket is the marked protocol, and this value comes from wireguard.
  wg.publish(ByteStats{2, 0, {}});
  auto ws = rig.resolver.resolve(VpnProtocol::websocket);
  EXPECT_EQ(rig.resolver.activeEngine(), ws);
  rig.made[VpnProtocol::websocket]->stats.publish(ByteStats{3, 0, {}});
  wg.publish(ByteStats{4, 0, {}});
  // The filter is applied as each value arrives, so a switch takes effect at once on subscriptions
  // that already exist: 5 passes and 6 does not.
  rig.resolver.markActive(VpnProtocol::wireguard);
  wg.publish(ByteStats{5, 0, {}});
  rig.made[VpnProtocol::websocket]->stats.publish(ByteStats{6, 0, {}});
  // Of the values 1 to 6, only 3 and 5 came from the engine that was active when they were
  // published.
  EXPECT_EQ(rig.statsIn, (std::vector<std::int64_t>{3, 5}));
}

TEST(TunnelEngineResolver, DisconnectAllGoesOnAfterAFailingEngine) {
  ResolverRig rig;
  rig.resolver.resolve(VpnProtocol::wireguard);
  rig.resolver.resolve(VpnProtocol::amneziaWg);
  rig.resolver.resolve(VpnProtocol::websocket);
  rig.made[VpnProtocol::amneziaWg]->throwOnDisconnect = true;
  auto probe = observe(rig.resolver.disconnectAll());
  // Lets continuations still queued on the event loop run before the probe is read.
  ManualScheduler::drainEventLoop();
  ASSERT_TRUE(probe->done);
  // The exception from the amneziaWg stub is swallowed, so the combined task ends normally.
  EXPECT_FALSE(probe->error);
  for (auto& [p, e] : rig.made) EXPECT_EQ(e->disconnects, 1) << vpnProtocolName(p).toStdString();
}

TEST(TunnelEngineResolver, DisposeSparesOnlyTheBorrowedWireGuardEngine) {
  ResolverRig rig;
  // A WireGuard engine standing in for AmneziaWG is cached under amneziaWg: it is disposed.
  rig.resolver.resolve(VpnProtocol::wireguard);
  rig.resolver.resolve(VpnProtocol::amneziaWg);
  rig.resolver.resolve(VpnProtocol::websocket);
  // Marked only so that the end of the test can show the active protocol outliving dispose,
  // although the engine cache is emptied.
  rig.resolver.markActive(VpnProtocol::websocket);
  bool statusClosed = false, statsClosed = false;
  // The second callback runs when the stream closes. Finding statsClosed still false at that
  // moment is what proves the order.
  auto c = rig.resolver.statusStream().subscribe([](auto&) {}, [&] {
    statusClosed = true;
    EXPECT_FALSE(statsClosed) << "status closes before statistics";
  });
  auto d = rig.resolver.statsStream().subscribe([](auto&) {}, [&] { statsClosed = true; });
  rig.resolver.dispose();
  // The wireguard engine keeps running for its owner: its own stream stays open and only the
  // resolver's subscription goes, taking the count from 1 to 0.
  EXPECT_EQ(rig.made[VpnProtocol::wireguard]->disposals, 0);
  EXPECT_FALSE(rig.made[VpnProtocol::wireguard]->status.isClosed());
  EXPECT_EQ(rig.made[VpnProtocol::wireguard]->status.subscriberCount(), 0u) << "subscriptions cancelled";
  EXPECT_EQ(rig.made[VpnProtocol::amneziaWg]->disposals, 1);
  EXPECT_EQ(rig.made[VpnProtocol::websocket]->disposals, 1);
  EXPECT_TRUE(rig.resolver.activeEngines().empty());
  EXPECT_EQ(rig.resolver.activeProtocol(), VpnProtocol::websocket);
  EXPECT_TRUE(statusClosed && statsClosed);
}

namespace {
// Reports Windows. The two flags choose the build kind and whether the WireGuard maker succeeds;
// the other makers behave the same in each variant.
TunnelPlatform fakePlatform(bool production, bool wireGuardBuilds) {
  TunnelPlatform p;
  p.isWindows = [] { return true; };
  // The unreachable return makes the lambda's type bool; with the throw alone it would be void.
  p.isLinux = [] { throw std::runtime_error("cannot tell"); return false; };
  p.isAndroid = [] { return false; };
  p.isMacOS = [] { return false; };
  p.isProduction = [production] { return production; };
  p.makeWireGuardEngine = [wireGuardBuilds]() -> std::shared_ptr<TunnelEngine> {
    if (!wireGuardBuilds) throw std::runtime_error("plug-in missing");
    return std::make_shared<StubEngine>();
  };
  // Fails by returning null where the Xray maker below throws, so the fallback code meets both
  // kinds of failure.
  p.makeAmneziaWgEngine = [] { return std::shared_ptr<TunnelEngine>(); };
  p.makeXrayDesktopEngine = []() -> std::shared_ptr<TunnelEngine> { throw std::runtime_error("no xray.exe"); };
  p.makeSimulatedEngine = [] { return std::make_shared<MockTunnelEngine>(); };
  return p;
}
}  // namespace

// With the WireGuard maker failing, a development build gets the simulated engine and a production
// build the unavailable one. When the maker works, its engine is used as it is.
TEST(TunnelEngineFactory, FallbacksByBuildKind) {
  const auto dev = fakePlatform(false, false);
  const auto prod = fakePlatform(true, false);
  const auto real = fakePlatform(true, true);
  EXPECT_TRUE(dynamic_cast<MockTunnelEngine*>(TunnelEngineFactory::baseEngine(dev).get()));
  EXPECT_TRUE(dynamic_cast<UnavailableTunnelEngine*>(TunnelEngineFactory::baseEngine(prod).get()));
  EXPECT_TRUE(dynamic_cast<StubEngine*>(TunnelEngineFactory::baseEngine(real).get()));
  EXPECT_TRUE(dynamic_cast<StubEngine*>(TunnelEngineFactory::engineForProtocol(VpnProtocol::amneziaWg, real).get()))
      << "AmneziaWG falls back to the base engine";
  EXPECT_TRUE(dynamic_cast<XrayTunnelEngine*>(TunnelEngineFactory::engineForProtocol(VpnProtocol::websocket, real).get()))
      << "Xray desktop failing gives the channel engine";

  // The production stand-in never claims a tunnel.
  auto engine = TunnelEngineFactory::baseEngine(prod);
  std::vector<TunnelStatus> seen;
  auto sub = engine->statusStream().subscribe([&](const TunnelStatus& s) { seen.push_back(s); });
  // No event loop is drained before the check, so connect has to finish within this call.
  auto probe = observe(engine->connect(TunnelConfig{}));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get().error().code(), QStringLiteral("TUNNEL_CONNECT_FAILED"));
  EXPECT_EQ(seen, (std::vector{TunnelStatus::connecting, TunnelStatus::failed}));
}

TEST(TunnelEngineFactory, SupportedProtocols) {
  const auto p = fakePlatform(true, true);
  using T = ProtocolTargets;
  EXPECT_TRUE(TunnelEngineFactory::supportsProtocol(VpnProtocol::amneziaWg, T{false, true, false}, p));
  // Differs from the line above only in the second value, which therefore decides the answer for
  // AmneziaWG here.
  EXPECT_FALSE(TunnelEngineFactory::supportsProtocol(VpnProtocol::amneziaWg, T{false, false, false}, p));
  EXPECT_FALSE(TunnelEngineFactory::supportsProtocol(VpnProtocol::websocket, T{true, {}, {}}, p));
  EXPECT_TRUE(TunnelEngineFactory::supportsProtocol(VpnProtocol::wireguard, T{true, false, false}, p));
  for (auto proto : {VpnProtocol::wireguard, VpnProtocol::amneziaWg, VpnProtocol::websocket}) {
    EXPECT_TRUE(TunnelEngineFactory::supportsProtocol(proto, T{}, p)) << "desktop: all three";
    EXPECT_EQ(TunnelEngineFactory::coverageFor(proto), TunnelCoverage::full);
  }
}

// Two true readings in a row trigger it. The false clears the first true, the next two fire and
// set the count back to 0, and reset() drops the single reading taken after that.
TEST(ConsecutiveDownDetector, Readings) {
  ConsecutiveDownDetector d;
  EXPECT_FALSE(d.registerReading(true));
  EXPECT_FALSE(d.registerReading(false));
  EXPECT_FALSE(d.registerReading(true));
  EXPECT_TRUE(d.registerReading(true));
  EXPECT_EQ(d.count(), 0);
  EXPECT_FALSE(d.registerReading(true));
  d.reset();
  EXPECT_FALSE(d.registerReading(true));
}
