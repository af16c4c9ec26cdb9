/*
 * Drives the transport negotiator against fake engines on a manual clock, so timeouts, pauses and
 * backoffs are checked to the millisecond without waiting. A negotiation goes through the offered
 * profiles by priority, publishes texts and steps on the way, and ends with the connected profile
 * or an error. The fixture records both streams, and the engines log their calls with the time, as
 * in "connect@12000". The last tests cover the background search for a better transport and how it
 * is stopped. State such as cooldowns and the active engine carries over between negotiations
 * within a test.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/async/manual_scheduler.h"
#include "features/connection/domain/multi_transport_negotiator.h"
#include "support/connection_harness.h"
#include "support/fake_tunnel_engine.h"
#include "support/memory_secure_store.h"
#include "support/task_probe.h"

using namespace tarnek;
namespace tt = tarnek::testing;
using B = tt::FakeTunnelEngine::Behaviour;
using tt::testProfile;

namespace {

// Declaration order matters: the negotiator is built from the resolver, keys and scheduler above
// it, and the recording lists exist before the subscriptions that fill them. Every test gets a new
// fixture, so no cooldown leaks from one to the next.
struct NegotiatorFixture : ::testing::Test {
  ManualScheduler scheduler;
  tt::MemorySecureStore store;
  PlatformSecureKeyStorage keys{store};
  std::map<VpnProtocol, std::shared_ptr<tt::FakeTunnelEngine>> engines{
      {VpnProtocol::wireguard, std::make_shared<tt::FakeTunnelEngine>(scheduler, "wireguard")},
      {VpnProtocol::amneziaWg, std::make_shared<tt::FakeTunnelEngine>(scheduler, "amneziawg")},
      {VpnProtocol::websocket, std::make_shared<tt::FakeTunnelEngine>(scheduler, "websocket")}};
  DefaultTunnelEngineResolver resolver{[this](VpnProtocol p) { return std::static_pointer_cast<TunnelEngine>(engines.at(p)); }};
  // The negotiator's support check reads this flag through `this` when called, so a test can
  // change it midway.
  bool websocketSupported = true;
  MultiTransportNegotiator negotiator{resolver, keys, scheduler,
                                      [this](VpnProtocol p) { return p != VpnProtocol::websocket || websocketSupported; }};
  QStringList texts;
  std::vector<TransportNegotiationStep> steps;
  Subscription s1 = negotiator.negotiationMessages().subscribe([this](const QString& t) { texts << t; });
  Subscription s2 = negotiator.negotiationSteps().subscribe([this](const TransportNegotiationStep& s) { steps.push_back(s); });

  tt::FakeTunnelEngine& engine(VpnProtocol p) { return *engines.at(p); }
  // Runs what is due now without moving the clock. A probe that is done on return therefore needed
  // no waiting, which the teardown test relies on.
  std::shared_ptr<tt::TaskProbe<Result<ConnectionProfile>>> negotiate(QVector<ConnectionProfile> profiles) {
    auto probe = tt::observe(negotiator.negotiate(std::move(profiles)));
    scheduler.runPending();
    return probe;
  }
};

}  // namespace

// The profiles are offered as 20, 10, 30, so the expected order 10, 20, 30 can come from the
// priorities alone.
TEST_F(NegotiatorFixture, TriesByAscendingPriorityWithSteps) {
  engine(VpnProtocol::wireguard).byDefault = B::fail();
  engine(VpnProtocol::amneziaWg).byDefault = B::fail();
  auto probe = negotiate({testProfile("amneziawg", 20, "amneziawg"), testProfile("wireguard", 10), testProfile("websocket", 30)});
  scheduler.advance(Millis(2000));
  ASSERT_TRUE(probe->done);
  // Priority 30 belongs to the websocket profile, the one whose engine was left to succeed.
  EXPECT_EQ(probe->get().value().priority, 30);
  ASSERT_EQ(steps.size(), 3u);
  const VpnProtocol order[] = {VpnProtocol::wireguard, VpnProtocol::amneziaWg, VpnProtocol::websocket};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(steps[i].protocol, order[i]);
    EXPECT_EQ(steps[i].attempt, i + 1);
    EXPECT_EQ(steps[i].reason, i == 0 ? NegotiationReason::initial : NegotiationReason::previousFailed);
    EXPECT_EQ(steps[i].previousProtocol, i == 0 ? std::nullopt : std::optional(order[i - 1]));
  }
  EXPECT_EQ(texts, (QStringList{"Negociando transporte...", "Intentando wireguard/udp...", "Intentando amneziawg/amneziawg...",
                                "Intentando websocket/ws...", "Conectado via websocket/ws"}));
  EXPECT_EQ(engine(VpnProtocol::wireguard).currentStatus(), TunnelStatus::disconnected) << "failed engines are taken down";
}

TEST_F(NegotiatorFixture, CooldownSkipsRecentFailuresStrictlyUnderThirtySeconds) {
  // The script covers one connect; once it is used up the engine falls back to its default, which
  // succeeds. The last round below depends on that.
  engine(VpnProtocol::wireguard).script = {B::fail()};
  const QVector<ConnectionProfile> offer{testProfile("wireguard", 10), testProfile("amneziawg", 20, "amneziawg")};
  auto first = negotiate(offer);
  scheduler.advance(Millis(500));
  ASSERT_TRUE(first->get().isSuccess());

  for (const int later : {10000, 19999}) {  // 10 s and 29.999 s after the failure
    scheduler.advance(Millis(later - (later == 10000 ? 500 : 10000)));
    steps.clear();
    // The log is cleared along with the steps, so the count below covers this round alone.
    engine(VpnProtocol::wireguard).calls.clear();
    auto again = negotiate(offer);
    scheduler.advance(Millis(500));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].reason, NegotiationReason::skippedCooldown);
    // A skipped profile is still reported, but with attempt 0, as no connect was made for it.
    EXPECT_EQ(steps[0].attempt, 0);
    EXPECT_EQ(again->get().value().protocol, "amneziawg");
    EXPECT_EQ(engine(VpnProtocol::wireguard).count("connect"), 0);
  }
  scheduler.advance(Millis(10001 - 500));  // 30 s after the failure
  steps.clear();
  auto cooled = negotiate(offer);
  // amneziawg is still up from the previous round, so this has to cover the 400 ms pause before
  // wireguard connects.
  scheduler.advance(Millis(500));
  EXPECT_EQ(steps.front().reason, NegotiationReason::initial);
  EXPECT_EQ(cooled->get().value().protocol, "wireguard");
}

// Both engines fail in the first round and are still cooling one second later. Skipping both would
// leave nothing to try, so the cooldown is ignored and wireguard, first by priority, connects at
// once. That is why a single step is seen and the second scripted amneziawg failure is never used.
TEST_F(NegotiatorFixture, EverythingCoolingIsTriedAnyway) {
  engine(VpnProtocol::wireguard).script = {B::fail(), B::succeed()};
  engine(VpnProtocol::amneziaWg).script = {B::fail(), B::fail()};
  const QVector<ConnectionProfile> offer{testProfile("wireguard", 10), testProfile("amneziawg", 20, "amneziawg")};
  negotiate(offer);
  scheduler.advance(Millis(1000));
  steps.clear();
  auto again = negotiate(offer);
  scheduler.advance(Millis(1000));
  EXPECT_EQ(steps.size(), 1u) << "no skip steps";
  EXPECT_EQ(again->get().value().protocol, "wireguard");
}

TEST_F(NegotiatorFixture, LateEngineFailsAtTwelveSecondsAndNextProfileIsTried) {
  // The engine would succeed at 13000 ms, one second past the limit of 12000.
  engine(VpnProtocol::wireguard).script = {B::succeed(Millis(13000))};
  auto probe = negotiate({testProfile("wireguard", 10), testProfile("websocket", 20)});
  scheduler.advance(Millis(11999));
  EXPECT_EQ(engine(VpnProtocol::websocket).count("connect"), 0);
  scheduler.advance(Millis(1));
  EXPECT_EQ(engine(VpnProtocol::wireguard).calls.filter("disconnect").value(0), "disconnect@12000");
  // Covers the pause before websocket and brings the clock to 13000, the moment the late connect
  // was due. The last expectation thus also shows that it did not bring wireguard back up.
  scheduler.advance(Millis(1000));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get().value().protocol, "websocket");
  EXPECT_EQ(engine(VpnProtocol::wireguard).currentStatus(), TunnelStatus::disconnected);
}

TEST_F(NegotiatorFixture, TeardownPauseOnlyBetweenDifferentEngines) {
  auto first = negotiate({testProfile("wireguard", 10)});
  ASSERT_TRUE(first->get().isSuccess());
  // Same engine again: no teardown, no pause.
  engine(VpnProtocol::wireguard).script = {B::fail(), B::succeed()};
  // The udp attempt fails and the tcp one succeeds on the same engine, and the probe is done
  // without the clock having moved.
  auto same = negotiate({testProfile("wireguard", 10, "udp"), testProfile("wireguard", 20, "tcp")});
  ASSERT_TRUE(same->done);
  EXPECT_EQ(same->get().value().transport, "tcp");
  // Another engine: the active one goes down and 400 ms pass before its connect.
  const Millis before = scheduler.monotonic();
  auto other = negotiate({testProfile("websocket", 10)});
  EXPECT_FALSE(other->done);
  scheduler.advance(Millis(399));
  EXPECT_EQ(engine(VpnProtocol::websocket).count("connect"), 0);
  scheduler.advance(Millis(1));
  // This is the first entry in the websocket log, so its connect came exactly 400 ms after the
  // request with no earlier call on that engine.
  EXPECT_EQ(engine(VpnProtocol::websocket).calls.value(0),
            QStringLiteral("connect@%1").arg((before + Millis(400)).count()));
  EXPECT_EQ(engine(VpnProtocol::wireguard).currentStatus(), TunnelStatus::disconnected);
}

// The denial comes first and an ordinary failure follows, so reporting simply the last error would
// give the wrong code. The general failure text is left out as well.
TEST_F(NegotiatorFixture, PermissionDeniedWinsOverOtherFailures) {
  engine(VpnProtocol::wireguard).byDefault = B::fail("TUNNEL_PERMISSION_DENIED");
  engine(VpnProtocol::websocket).byDefault = B::fail("TUNNEL_CONNECT_FAILED");
  auto probe = negotiate({testProfile("wireguard", 10), testProfile("websocket", 20)});
  scheduler.advance(Millis(1000));
  EXPECT_EQ(probe->get().error().code(), "TUNNEL_PERMISSION_DENIED");
  EXPECT_FALSE(texts.contains("No se pudo conectar a ningún transporte"));

  engine(VpnProtocol::wireguard).byDefault = B::fail();
  // Takes both failures past the thirty-second cooldown, so the second round is an ordinary one
  // and not the fallback for when everything is cooling.
  scheduler.advance(Millis(31000));
  auto plain = negotiate({testProfile("wireguard", 10), testProfile("websocket", 20)});
  scheduler.advance(Millis(1000));
  EXPECT_EQ(plain->get().error().code(), "ALL_TRANSPORTS_FAILED");
  EXPECT_EQ(texts.last(), "No se pudo conectar a ningún transporte");
}

// While websocket is in use, the loop keeps trying the better wireguard profile. The wait doubles
// from 900 s to 1800 and 3600 and then stays at 3600.
TEST_F(NegotiatorFixture, UpgradeLoopBacksOffAndStopsCleanly) {
  negotiate({testProfile("websocket", 30)});
  engine(VpnProtocol::wireguard).byDefault = B::fail();
  int upgraded = 0;
  const QVector<ConnectionProfile> offer{testProfile("wireguard", 10), testProfile("websocket", 30)};
  negotiator.startUpgradeLoop(offer, offer[1], {[&](ConnectionProfile) -> QCoro::Task<void> {
                                                  ++upgraded;
                                                  co_return;
                                                }, {}, {}});
  // The extra 60 s absorb the teardown time that each attempt adds; a fifth attempt would be due
  // almost an hour later.
  scheduler.advance(Millis((900 + 1800 + 3600 + 3600 + 60) * 1000));
  std::vector<qint64> attempts;
  for (const auto& c : engine(VpnProtocol::wireguard).calls) {
    if (c.startsWith("connect@")) attempts.push_back(c.section('@', 1).toLongLong());
  }
  ASSERT_EQ(attempts.size(), 4u);
  // Gaps between attempts in whole seconds (each attempt also spends 400 ms tearing down).
  std::vector<qint64> gaps{attempts[0] / 1000};
  // Whole-second division drops the teardown time: a first connect at 900400 ms counts as 900.
  for (std::size_t i = 1; i < attempts.size(); ++i) gaps.push_back((attempts[i] - attempts[i - 1]) / 1000);
  EXPECT_EQ(gaps, (std::vector<qint64>{900, 1800, 3600, 3600}));
  EXPECT_EQ(upgraded, 0);
  EXPECT_EQ(engine(VpnProtocol::websocket).currentStatus(), TunnelStatus::connected) << "previous transport restored";

  negotiator.stopUpgradeLoop();
  EXPECT_FALSE(negotiator.upgradePending());

  negotiator.startUpgradeLoop({testProfile("wireguard", 10)}, testProfile("wireguard", 10), {});
  EXPECT_FALSE(negotiator.upgradePending()) << "best profile in use: no timer";
  // With websocket unsupported, wireguard at priority 10 still beats the current profile at 40, so
  // a timer is set.
  websocketSupported = false;
  negotiator.startUpgradeLoop(offer, testProfile("amneziawg", 40), {});
  EXPECT_TRUE(negotiator.upgradePending());
  negotiator.stopUpgradeLoop();
}

// Stopping does not abort an attempt already under way. It lets the attempt run out, discards its
// success and still calls the end callback once.
TEST_F(NegotiatorFixture, AttemptFinishingAfterStopNeitherReschedulesNorHandsOver) {
  negotiate({testProfile("websocket", 30)});
  engine(VpnProtocol::wireguard).byDefault = B::succeed(Millis(5000));
  int upgraded = 0, ended = 0;
  const QVector<ConnectionProfile> offer{testProfile("wireguard", 10), testProfile("websocket", 30)};
  negotiator.startUpgradeLoop(offer, offer[1],
                              {[&](ConnectionProfile) -> QCoro::Task<void> {
                                 ++upgraded;
                                 co_return;
                               },
                               [] { return true; }, [&] { ++ended; }});
  // The attempt starts at 900 s and its connect takes 5 s, so one second later it is still in
  // flight when the loop is stopped. The next advance goes well past its end.
  scheduler.advance(Millis(900000 + 1000));
  negotiator.stopUpgradeLoop();
  scheduler.advance(Millis(10000));
  EXPECT_EQ(upgraded, 0);
  EXPECT_EQ(ended, 1) << "the owner still learns that the attempt ended";
  EXPECT_FALSE(negotiator.upgradePending());
}

// Both profiles share one engine, so the failed udp attempt leaves no other engine to go back to.
// The tcp profile has to be connected again on the same one.
TEST_F(NegotiatorFixture, FailedUpgradeOnTheSameEngineRestoresIt) {
  const QVector<ConnectionProfile> offer{testProfile("wireguard", 10, "udp"), testProfile("wireguard", 20, "tcp")};
  negotiate({offer[1]});
  // One scripted failure is spent on the upgrade, and the restoring connect then gets the default
  // success.
  engine(VpnProtocol::wireguard).script = {B::fail()};
  auto probe = tt::observe(negotiator.tryUpgrade(offer, offer[1]));
  scheduler.advance(Millis(1000));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get().error().code(), "UPGRADE_FAILED");
  EXPECT_EQ(engine(VpnProtocol::wireguard).currentStatus(), TunnelStatus::connected);
  // The last config the engine received is that of the restoring connect.
  EXPECT_EQ(engine(VpnProtocol::wireguard).configs.back().serverPort, 51820);

  // Already on the best profile, so the error is there without advancing the scheduler.
  auto best = tt::observe(negotiator.tryUpgrade(offer, offer[0]));
  EXPECT_EQ(best->get().error().code(), "NO_UPGRADE_AVAILABLE");
}

TEST_F(NegotiatorFixture, CancelStopsBeforeTheNextProfile) {
  bool cancelled = false;
  engine(VpnProtocol::wireguard).byDefault = B::fail("TUNNEL_CONNECT_FAILED", Millis(3000));
  // Calls the negotiator directly because the fixture's helper takes no cancel check. The lambda
  // captures the flag by reference, so a change made during the attempt is seen.
  auto probe = tt::observe(negotiator.negotiate({testProfile("wireguard", 10), testProfile("websocket", 20)},
                                                [&] { return cancelled; }));
  scheduler.advance(Millis(1000));
  // Set at 1000 ms, while the wireguard connect runs until 3000. When that fails, the negotiation
  // ends as superseded and does not move on to websocket or report the connect error.
  cancelled = true;
  scheduler.advance(Millis(5000));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get().error().code(), kSupersededCode);
  EXPECT_EQ(engine(VpnProtocol::websocket).count("connect"), 0);
}
