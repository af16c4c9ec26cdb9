/*
 * Tests what keeps a connected tunnel going: reconnects after drops, timed retries, status polls,
 * transport switches, pins and upgrades to a better transport. The harness joins the connection
 * manager to scripted engines, a scripted service and virtual time. A typical test connects,
 * disturbs an engine, the network or the service, advances the clock and then reads the published
 * states and call counts. Answers have to be scripted before the advance that uses them, and
 * nothing timed happens between advances.
 */
#include <gtest/gtest.h>

#include "support/connection_harness.h"
#include "support/task_probe.h"

using namespace tarnek;
namespace tt = tarnek::testing;
using B = tt::FakeTunnelEngine::Behaviour;
using tt::testProfile;

namespace {

// Holds one harness and the offer the service makes. Lower priorities are tried first, so
// wireguard (10) leads, amneziawg (20) follows and websocket (30) comes last. A test that needs
// other profiles replaces offered before connectTo, which is where the offer is built.
struct UpkeepFixture : ::testing::Test {
  tt::ConnectionHarness h;
  QVector<ConnectionProfile> offered{testProfile("wireguard", 10), testProfile("amneziawg", 20, "amneziawg"),
                                     testProfile("websocket", 30)};

  // Scripts both kinds of connect reply, connects within one virtual second and checks which
  // protocol carries the tunnel. A failed ASSERT leaves this helper only; the calling test runs
  // on.
  void connectTo(VpnProtocol expected = VpnProtocol::wireguard) {
    h.repository.connectScript.standing = Success{tt::testLegacyConfig()};
    h.repository.multiScript.standing = Success{tt::testOffer(offered)};
    auto probe = tt::observe(h.connect());
    h.advance(Millis(1000));
    ASSERT_TRUE(probe->done);
    ASSERT_TRUE(probe->get().isSuccess());
    ASSERT_EQ(state().protocol, expected);
    // Drops the states from connecting, so later counts cover just what the test provokes.
    h.published.clear();
  }
  const ConnectionState& state() const { return h.manager->currentState(); }
  // Without a key, states with the given status are counted whatever their message; with one, the
  // message key has to match too.
  int count(TunnelStatus status, std::optional<ConnectionStatusMessage> key = std::nullopt) const {
    int n = 0;
    for (const auto& s : h.published) n += (s.status == status && (!key || s.negotiationMessageKey == key)) ? 1 : 0;
    return n;
  }
  // Summed over the engines, so an unwanted attempt shows up whichever transport it used.
  int totalConnects() const {
    int n = 0;
    for (const auto& [p, e] : h.engines) n += e->count("connect");
    return n;
  }
};

}  // namespace

// Both drops arrive with no time in between, so the second finds a reconnect already announced and
// must not add another. The engine's connects then go from 1 to 2, not to 3.
TEST_F(UpkeepFixture, TwoQuickDropsMakeOneReconnect) {
  connectTo();
  auto& wg = h.engine(VpnProtocol::wireguard);
  wg.byDefault = B::succeed(Millis(500));
  wg.drop();
  wg.drop(TunnelStatus::disconnected);
  EXPECT_EQ(count(TunnelStatus::reconnecting, ConnectionStatusMessage::reconnectingProtected), 1)
      << "the second drop publishes nothing";
  EXPECT_EQ(totalConnects(), 1) << "the reconnect starts from the event loop, not inside the engine's delivery";
  h.advance(Millis(2000));
  EXPECT_EQ(wg.count("connect"), 2);
  EXPECT_EQ(state().status, TunnelStatus::connected);
  EXPECT_EQ(h.repository.count("connect"), 1) << "the held session was enough";
}

TEST_F(UpkeepFixture, FailedRepairsRetryFiveTimesThenFail) {
  connectTo();
  // Engines and service fail together, so neither the held session nor a fresh one can end the run
  // of retries early.
  for (auto& [p, e] : h.engines) e->byDefault = B::fail();
  h.repository.connectScript.standing = fail("NETWORK_ERROR", "offline");
  h.engine(VpnProtocol::wireguard).drop();
  std::vector<qint64> retriesAt;
  // Notes the virtual time of each retry notice, which lets the loop below check that they come
  // 5000 ms apart.
  Subscription watch = h.manager->stateStream().subscribe([&](const ConnectionState& s) {
    if (s.negotiationMessageKey == ConnectionStatusMessage::retryingProtected) retriesAt.push_back(h.scheduler.monotonic().count());
  });
  // Five waits of 5 s make 25 s, so a minute leaves ample room for the last attempt to fail.
  h.advance(Millis(60000));
  ASSERT_EQ(retriesAt.size(), 5u);
  for (std::size_t i = 1; i < retriesAt.size(); ++i) EXPECT_EQ(retriesAt[i] - retriesAt[i - 1], 5000);
  EXPECT_EQ(state().status, TunnelStatus::failed);
  EXPECT_EQ(state().error->code(), "ALL_TRANSPORTS_FAILED") << "the renegotiation's error";
  EXPECT_EQ(h.repository.count("connect"), 1 + 6) << "a fresh session tried by each of the six attempts";

  // The count went back to 0: connectivity coming back starts over with five more retries.
  retriesAt.clear();
  h.connectivity.set({ConnectivityKind::wifi});
  h.advance(Millis(60000));
  EXPECT_EQ(retriesAt.size(), 5u);
  const int attempts = totalConnects();
  h.advance(Millis(60000));
  EXPECT_EQ(totalConnects(), attempts) << "no retry left behind";
}

// After one second the first repair has failed and a retry is waiting on its timer. disconnect()
// has to cancel that timer, or the tunnel would come back up after the user ended it.
TEST_F(UpkeepFixture, DisconnectCancelsThePendingRetry) {
  connectTo();
  for (auto& [p, e] : h.engines) e->byDefault = B::fail();
  h.repository.connectScript.standing = fail("NETWORK_ERROR", "offline");
  h.engine(VpnProtocol::wireguard).drop();
  h.advance(Millis(1000));
  ASSERT_EQ(count(TunnelStatus::reconnecting, ConnectionStatusMessage::retryingProtected), 1);
  const int before = totalConnects();
  auto stopping = tt::observe(h.manager->disconnect());
  h.advance(Millis(60000));
  EXPECT_EQ(totalConnects(), before);
  EXPECT_EQ(state().status, TunnelStatus::disconnected);
  EXPECT_FALSE(state().error);
}

// When the held session fails, a new one is requested with a new key. If the service no longer
// knows the device, it is registered again and the request repeated once with the new id and that
// same key. Request 0 is the first connect, 1 the refused one and 2 the repeat.
TEST_F(UpkeepFixture, FreshSessionReRegistersOnceOnDeviceNotFound) {
  connectTo();
  const QString firstKey = h.repository.connectRequests.back().publicKey;
  // One failure for each engine spends the held session on all transports and forces a fresh one.
  // Later connects find the script used up and succeed.
  for (auto& [p, e] : h.engines) e->script = {B::fail()};
  h.repository.connectScript.queue = {fail("DEVICE_NOT_FOUND", "gone"), Success{tt::testLegacyConfig()}};
  h.engine(VpnProtocol::wireguard).drop();
  h.advance(Millis(5000));
  EXPECT_EQ(h.reRegistrations, 1);
  ASSERT_EQ(h.repository.connectRequests.size(), 3u);
  const auto& retried = h.repository.connectRequests[2];
  EXPECT_EQ(retried.deviceId, "device-2");
  EXPECT_EQ(retried.publicKey, h.repository.connectRequests[1].publicKey) << "the same new key";
  EXPECT_NE(retried.publicKey, firstKey);
  EXPECT_EQ(h.repository.multiRequests.back().deviceId, "device-2");
  EXPECT_EQ(state().status, TunnelStatus::connected);

  // A re-registration that gives no id ends the attempt, which leads to a retry.
  h.reRegisteredId.reset();
  for (auto& [p, e] : h.engines) e->script = {B::fail()};
  // A single refusal is enough: without a new id the request is not repeated.
  h.repository.connectScript.queue = {fail("DEVICE_NOT_FOUND", "gone")};
  h.published.clear();
  h.engine(VpnProtocol::wireguard).drop();
  h.advance(Millis(1000));
  EXPECT_EQ(h.reRegistrations, 2);
  EXPECT_EQ(count(TunnelStatus::reconnecting, ConnectionStatusMessage::retryingProtected), 1);
}

// A poll answer that says the session is over, or is refused with UNAUTHORIZED, FORBIDDEN or
// NOT_FOUND, ends the connection with an error. TIMEOUT and NETWORK_ERROR tell nothing about the
// session, so the tunnel stays up.
TEST(UpkeepPoll, ServiceVerdictsEndTheConnection) {
  const struct {
    Result<ConnectionStatus> answer;
    // Empty where the connection must survive the poll.
    std::optional<const char*> code;
  } cases[] = {
      {Success{ConnectionStatus{false, QString("replaced_by_own_device")}}, "REPLACED_BY_OWN_DEVICE"},
      {Success{ConnectionStatus{false, QString("idle")}}, "CONNECTION_ENDED"},
      {Success{ConnectionStatus{false, std::nullopt}}, "CONNECTION_ENDED"},
      {fail("UNAUTHORIZED", "x"), "SESSION_REVOKED"},
      {fail("FORBIDDEN", "x"), "SESSION_REVOKED"},
      {fail("NOT_FOUND", "x"), "SESSION_REVOKED"},
      {fail("TIMEOUT", "x"), std::nullopt},
      {fail("NETWORK_ERROR", "x"), std::nullopt},
      {Success{ConnectionStatus{true, std::nullopt}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A new harness for each case, since a verdict ends the connection and would spoil the next
    // case.
    tt::ConnectionHarness h;
    h.repository.connectScript.standing = Success{tt::testLegacyConfig()};
    h.repository.multiScript.standing = Success{tt::testOffer({testProfile("wireguard", 10)})};
    auto probe = tt::observe(h.connect());
    h.advance(Millis(1000));
    ASSERT_TRUE(probe->get().isSuccess());
    h.repository.statusScript.standing = c.answer;
    // Connecting took 1000 ms of the clock, so this reaches the 30 s mark, where the first poll is
    // due.
    h.advance(Millis(29000));
    EXPECT_EQ(h.repository.count("status"), 1);
    const ConnectionState& s = h.manager->currentState();
    if (c.code) {
      EXPECT_EQ(s.status, TunnelStatus::disconnected) << *c.code;
      ASSERT_TRUE(s.error) << *c.code;
      EXPECT_EQ(s.error->code(), *c.code);
      // The service is told even though the verdict came from the service.
      EXPECT_EQ(h.repository.count("disconnect"), 1) << "the notice is sent";
      h.advance(Millis(60000));
      EXPECT_EQ(h.repository.count("status"), 1) << "polling ends with the connection";
    } else {
      EXPECT_EQ(s.status, TunnelStatus::connected);
      EXPECT_FALSE(s.error);
    }
  }
}

// A poll answer counts only for the session it was asked about. "idle" would end the connection,
// but by the time it arrives switchServer has replaced that session.
TEST_F(UpkeepFixture, StatusAnswerForAnEarlierSessionIsIgnored) {
  connectTo();
  h.repository.statusScript.standing = Success{ConnectionStatus{false, QString("idle")}};
  h.repository.statusScript.delay = Millis(3000);
  h.advance(Millis(30000));  // the check is waiting for the service
  auto again = tt::observe(h.manager->switchServer(QString("PE"), std::nullopt));
  // The poll went out at about 30 s and its answer takes 3 s, so it arrives within this advance,
  // after the switch began.
  h.advance(Millis(5000));
  ASSERT_TRUE(again->get().isSuccess());
  EXPECT_EQ(state().status, TunnelStatus::connected);
  EXPECT_FALSE(state().error);
}

// Engine counters start again with each run, so the totals of finished runs are kept and added:
// 1000 from before the drop plus 200 after it gives 1200.
TEST_F(UpkeepFixture, TrafficContinuesAcrossEngineRuns) {
  connectTo();
  auto& wg = h.engine(VpnProtocol::wireguard);
  wg.emitStats(1000, 500);
  wg.drop();
  h.advance(Millis(1000));
  ASSERT_EQ(state().status, TunnelStatus::connected);
  wg.emitStats(200, 100);
  EXPECT_EQ(state().stats->bytesIn, 1200);
  EXPECT_EQ(state().stats->bytesOut, 600);
  // Measured from connectedAt to now, so the duration spans the reconnect and does not depend on
  // the engine.
  EXPECT_EQ(state().stats->duration, Millis(state().connectedAt->msecsTo(h.scheduler.nowUtc())));

  // A restart nobody folded still never goes backwards.
  wg.emitStats(300, 150);
  // 40 is below the 300 reported just before, which reveals a restart. The 300 joins the kept
  // total and counting goes on from there: 1000 + 300 + 40.
  wg.emitStats(40, 10);
  EXPECT_EQ(state().stats->bytesIn, 1000 + 300 + 40);
  EXPECT_EQ(state().stats->bytesOut, 500 + 150 + 10);
}

// Failed probes on a tunnel that still counts as connected lead to a switch to a profile with a
// worse priority, here from 10 to 20. The old engine is stopped as part of it, and that stop must
// not be taken for a drop.
TEST_F(UpkeepFixture, UnhealthyTransportMovesToWorseProfilesOrFails) {
  connectTo();
  h.probe->outcome = ProbeOutcome::timedOut;
  h.advance(Millis(90000));  // the third failed probe
  EXPECT_EQ(state().status, TunnelStatus::connected);
  EXPECT_EQ(state().protocol, VpnProtocol::amneziaWg);
  EXPECT_EQ(count(TunnelStatus::reconnecting, ConnectionStatusMessage::switchingTransport), 1);
  EXPECT_EQ(h.engine(VpnProtocol::wireguard).currentStatus(), TunnelStatus::disconnected);
  EXPECT_EQ(h.repository.count("connect"), 1) << "no reconnect beside the switch";

  // The probe still times out, so another switch follows, and this time no engine comes up. Unlike
  // a drop, this ends in failed at once.
  for (auto& [p, e] : h.engines) e->byDefault = B::fail();
  h.published.clear();
  h.advance(Millis(120000));
  EXPECT_EQ(state().status, TunnelStatus::failed);
  EXPECT_EQ(state().error->code(), "ALL_TRANSPORTS_FAILED");
  EXPECT_EQ(h.scheduler.pendingTimers(), 1u) << "only the status poll: no retry after a failed switch";
}

TEST_F(UpkeepFixture, PinnedTransportOnlyLogsWhenUnhealthy) {
  // Stored before connecting, so that the session starts out pinned.
  h.configBox.values["pinned_protocol"] = QString("wireguard");
  connectTo();
  h.probe->outcome = ProbeOutcome::socketError;
  // Well past the 90 s of failed probes that make an unpinned session switch.
  h.advance(Millis(120000));
  EXPECT_EQ(state().status, TunnelStatus::connected);
  EXPECT_EQ(count(TunnelStatus::reconnecting), 0);
}

// With true, the switch also pins: the choice goes into the state and the store, and the upgrade
// loop stops, since it would move the tunnel off the pinned transport.
TEST_F(UpkeepFixture, SwitchToProtocolPinsOrRestores) {
  connectTo();
  auto missing = tt::observe(h.manager->switchToProtocol(VpnProtocol::websocket, true));
  h.advance(Millis(1000));
  ASSERT_TRUE(missing->get().isSuccess());
  EXPECT_EQ(state().status, TunnelStatus::connected);
  EXPECT_EQ(state().protocol, VpnProtocol::websocket);
  EXPECT_EQ(state().pinnedProtocol, VpnProtocol::websocket);
  EXPECT_EQ(h.configBox.values.value("pinned_protocol").toString(), "websocket");
  EXPECT_FALSE(h.multiNegotiator.upgradePending());

  // A protocol that does not come up: the previous transport comes back.
  h.engine(VpnProtocol::amneziaWg).byDefault = B::fail();
  // The caller gets the error while the tunnel itself returns to websocket, so a failed result
  // here does not mean disconnected.
  auto failed = tt::observe(h.manager->switchToProtocol(VpnProtocol::amneziaWg, false));
  h.advance(Millis(60000));
  ASSERT_TRUE(failed->done);
  EXPECT_EQ(failed->get().error().code(), "ALL_TRANSPORTS_FAILED");
  EXPECT_EQ(state().status, TunnelStatus::connected);
  EXPECT_EQ(state().protocol, VpnProtocol::websocket);
}

// Two different refusals: before any connect there is no offer to choose from, while with an offer
// in hand the wanted protocol may be missing from it. The second names the protocol in its
// details.
TEST_F(UpkeepFixture, ProtocolSwitchErrors) {
  auto none = tt::observe(h.manager->switchToProtocol(VpnProtocol::websocket, false));
  EXPECT_EQ(none->get().error().code(), "NO_MULTI_PROFILE");
  // Replaced before connectTo, which builds the offer from it.
  offered = {testProfile("wireguard", 10)};
  connectTo();
  auto absent = tt::observe(h.manager->switchToProtocol(VpnProtocol::websocket, false));
  ASSERT_TRUE(absent->done);
  EXPECT_EQ(absent->get().error().code(), "PROTOCOL_NOT_AVAILABLE");
  EXPECT_EQ(absent->get().error().details()->at("protocol"), "websocket");
}

// Pinning has to find a protocol. While connected it takes the active one; otherwise a stored pin
// goes before the last successful protocol, as amneziaWg over websocket shows. With none of them
// it returns nothing, publishes nothing and stores nothing.
TEST_F(UpkeepFixture, ProtocolPinChoiceAndUnpinning) {
  auto nothing = tt::observe(h.manager->setProtocolPin(true));
  ASSERT_TRUE(nothing->done);
  EXPECT_FALSE(nothing->get());
  EXPECT_TRUE(h.published.empty());
  EXPECT_FALSE(h.configBox.values.contains("pinned_protocol"));

  tt::waitFor(h.configCache.saveLastSuccessfulProtocol(VpnProtocol::websocket));
  auto fromLast = tt::observe(h.manager->setProtocolPin(true));
  h.scheduler.runPending();
  EXPECT_EQ(fromLast->get(), VpnProtocol::websocket) << "the last protocol when nothing else is known";

  h.configBox.values["pinned_protocol"] = QString("amneziaWg");
  auto fromStore = tt::observe(h.manager->setProtocolPin(true));
  h.scheduler.runPending();
  EXPECT_EQ(fromStore->get(), VpnProtocol::amneziaWg);

  // A stored pin would hide where the answer comes from, so it is removed first. With wireguard
  // failing, the tunnel runs on amneziaWg, and a better profile is left for the upgrade loop to
  // wait for.
  h.configBox.values.remove("pinned_protocol");
  h.engine(VpnProtocol::wireguard).byDefault = B::fail();
  connectTo(VpnProtocol::amneziaWg);
  ASSERT_TRUE(h.multiNegotiator.upgradePending());
  auto active = tt::observe(h.manager->setProtocolPin(true));
  h.scheduler.runPending();
  EXPECT_EQ(active->get(), VpnProtocol::amneziaWg) << "the active profile first";
  EXPECT_FALSE(h.multiNegotiator.upgradePending());
  EXPECT_EQ(state().pinnedProtocol, VpnProtocol::amneziaWg);
  EXPECT_EQ(h.manager->persistedPinnedProtocol(), VpnProtocol::amneziaWg);

  auto unpinned = tt::observe(h.manager->setProtocolPin(false));
  h.scheduler.runPending();
  EXPECT_FALSE(unpinned->get());
  EXPECT_TRUE(h.multiNegotiator.upgradePending()) << "unpinning restarts the upgrade loop";
  EXPECT_FALSE(state().pinnedProtocol);
  EXPECT_FALSE(h.configBox.values.contains("pinned_protocol"));
}

// Going offline is published as reconnecting, but attempts wait for the network. Its return,
// though reported twice, adds one connect, from 1 to 2.
TEST_F(UpkeepFixture, LosingTheNetworkWaitsAndItsReturnReconnectsOnce) {
  connectTo();
  h.connectivity.set({ConnectivityKind::none});
  EXPECT_EQ(state().status, TunnelStatus::reconnecting);
  h.advance(Millis(10000));
  EXPECT_EQ(totalConnects(), 1) << "no attempt while offline";

  h.connectivity.set({ConnectivityKind::wifi});
  h.connectivity.set({ConnectivityKind::wifi});  // a repeat is dropped
  h.advance(Millis(1000));
  EXPECT_EQ(totalConnects(), 2);
  EXPECT_EQ(state().status, TunnelStatus::connected);
}

TEST_F(UpkeepFixture, UpgradeAttemptRunsWithoutAConcurrentReconnect) {
  // One failure at the start puts the tunnel on amneziaWg (20) and leaves wireguard (10) as the
  // better transport to go back to.
  h.engine(VpnProtocol::wireguard).script = {B::fail()};
  connectTo(VpnProtocol::amneziaWg);
  // A connect of 3 s leaves a stretch with neither transport up, in which a mistaken reconnect
  // would show.
  h.engine(VpnProtocol::wireguard).byDefault = B::succeed(Millis(3000));
  h.advance(Millis(900000 + 1000));  // the attempt has torn AmneziaWG down and waits for WireGuard
  EXPECT_EQ(h.engine(VpnProtocol::amneziaWg).currentStatus(), TunnelStatus::disconnected);
  h.advance(Millis(5000));
  EXPECT_EQ(state().status, TunnelStatus::connected);
  EXPECT_EQ(state().protocol, VpnProtocol::wireguard);
  EXPECT_EQ(h.engine(VpnProtocol::amneziaWg).count("connect"), 1) << "no reconnect brought AmneziaWG back";
  EXPECT_EQ(h.repository.count("connect"), 1);
  EXPECT_FALSE(h.multiNegotiator.upgradePending()) << "the best transport is in use now";

  // With the switch off no attempt runs.
  tt::ConnectionHarness off;
  off.autoUpgrade = false;
  off.repository.connectScript.standing = Success{tt::testLegacyConfig()};
  off.repository.multiScript.standing = Success{tt::testOffer(offered)};
  off.engine(VpnProtocol::wireguard).script = {B::fail()};
  tt::observe(off.connect());
  // Four hours go far beyond the 15 minutes after which the first upgrade ran above, yet wireguard
  // keeps its one connect from the start.
  off.advance(Millis(4 * 3600000));
  EXPECT_EQ(off.engine(VpnProtocol::wireguard).count("connect"), 1);
  EXPECT_EQ(off.manager->currentState().protocol, VpnProtocol::amneziaWg);
}

// An upgrade takes the working transport down first. If neither the better one nor the old one
// then comes up, the tunnel is lost and the usual reconnect has to take over.
TEST_F(UpkeepFixture, FailedUpgradeThatCannotRestoreCountsAsADrop) {
  h.engine(VpnProtocol::wireguard).script = {B::fail()};
  connectTo(VpnProtocol::amneziaWg);
  h.engine(VpnProtocol::wireguard).byDefault = B::fail();
  // The failure is used by the attempt to restore amneziaWg after the upgrade, the success by the
  // reconnect that follows.
  h.engine(VpnProtocol::amneziaWg).script = {B::fail(), B::succeed()};
  h.advance(Millis(900000 + 1000));
  EXPECT_EQ(count(TunnelStatus::reconnecting, ConnectionStatusMessage::reconnecting), 1);
  h.advance(Millis(10000));
  EXPECT_EQ(state().status, TunnelStatus::connected);
  EXPECT_EQ(state().protocol, VpnProtocol::amneziaWg);
}

// Simulates a day in one-second steps with traffic, polls, probes and failing upgrades. Timers and
// subscribers are counted before and after, so one left behind by any repeated step would show up.
TEST_F(UpkeepFixture, DayLongSoakHoldsNothingExtra) {
  h.engine(VpnProtocol::wireguard).script = {B::fail()};
  connectTo(VpnProtocol::amneziaWg);
  h.engine(VpnProtocol::wireguard).byDefault = B::fail();
  // Taken once the connection is up, so the timers it normally keeps are part of the baseline.
  const std::size_t timers = h.scheduler.pendingTimers();
  const std::size_t stateSubscribers = h.manager->stateStream().subscriberCount();
  const std::size_t statusSubscribers = h.resolver.statusStream().subscriberCount();
  const std::size_t healthSubscribers = h.healthMonitor.healthStream().subscriberCount();
  auto& awg = h.engine(VpnProtocol::amneziaWg);
  for (int second = 1; second <= 24 * 3600; ++second) {
    awg.emitStats(second * 10, second * 5);
    h.advance(Millis(1000));
  }
  EXPECT_EQ(state().status, TunnelStatus::connected);
  // A poll every 30 s makes 120 an hour, 2880 a day; one fewer is allowed for the edge of the run.
  EXPECT_GE(h.repository.count("status"), 24 * 120 - 1);
  EXPECT_GE(h.probe->hosts.size(), 24 * 120 - 1);
  EXPECT_GE(h.engine(VpnProtocol::wireguard).count("connect"), 20) << "upgrade attempts ran";
  EXPECT_EQ(h.scheduler.pendingTimers(), timers);
  EXPECT_EQ(h.manager->stateStream().subscriberCount(), stateSubscribers);
  EXPECT_EQ(h.resolver.statusStream().subscriberCount(), statusSubscribers);
  EXPECT_EQ(h.healthMonitor.healthStream().subscriberCount(), healthSubscribers);
  EXPECT_EQ(h.resolver.activeEngines().size(), 2u);
  // The last sample is 86400 * 10 = 864000 bytes, and the bound lets one second's 10 bytes be
  // missing.
  EXPECT_GE(state().stats->bytesIn, 24 * 3600 * 10 - 10) << "totals kept growing";
}
