/*
 * Runs the connection manager against a scripted repository, fake tunnel engines and a scheduler
 * whose clock moves when a test advances it, so delays, timeouts and polls cost no real time. A
 * test sets the scripted answers first, starts a connect, disconnect or server switch, moves the
 * clock, then reads the finished task, the current state and the recorded calls. Those calls carry
 * the virtual time at which they were made, which is how order and retry spacing are proved.
 * Several tests start a second operation while the first is still waiting, to pin down which of
 * the two decides the final state.
 */
#include <gtest/gtest.h>

#include "support/connection_harness.h"
#include "support/task_probe.h"

using namespace tarnek;
namespace tt = tarnek::testing;
using B = tt::FakeTunnelEngine::Behaviour;
using tt::testProfile;

namespace {

// The key is 32 equal bytes in Base64, the same text form in which the requests carry it, so it
// can be compared with them directly.
const QString kRotatedKey1 = QString::fromLatin1(QByteArray(32, char(101)).toBase64());

// GoogleTest builds a new fixture for each test, so clocks, counters and stored keys do not carry
// over. Tests that loop over a table create their own harness per row for the same reason.
struct ManagerFixture : ::testing::Test {
  tt::ConnectionHarness h;

  // Both answers are needed because a connect asks for the single configuration first and then for
  // the list of profiles. They are standing answers, so a test may connect several times after one
  // call.
  void offer(QVector<ConnectionProfile> profiles) {
    h.repository.connectScript.standing = Success{tt::testLegacyConfig()};
    h.repository.multiScript.standing = Success{tt::testOffer(std::move(profiles))};
  }
  // Runs what is due now without moving the clock. When an answer or an engine has a delay, the
  // returned probe is still unfinished and the test must advance time before reading it.
  std::shared_ptr<tt::TaskProbe<Result<void>>> connect(bool preserve = false) {
    auto probe = tt::observe(h.connect(preserve));
    h.scheduler.runPending();
    return probe;
  }
  // The 20 s exceed the longest notice sequence in these tests, whose last try starts at 9.4 s and
  // is cut 4 s later, at 13.4 s. A fatal assertion here leaves this helper but not the calling
  // test.
  void disconnect(bool preserve = false) {
    auto probe = tt::observe(h.manager->disconnect(preserve));
    h.advance(Millis(20000));
    ASSERT_TRUE(probe->done);
  }
  // Asks the manager again at each use, so a check placed after an action sees the state as it is
  // then. A value needed across a reconnect has to be copied.
  const ConnectionState& state() const { return h.manager->currentState(); }
};

}  // namespace

TEST_F(ManagerFixture, ConnectDoesItsWorkInOrderWithTheRotatedKey) {
  offer({testProfile("wireguard", 10), testProfile("websocket", 20)});
  // With 100 ms per answer, the first request starts at 0 and the second at 100, so the stamps
  // below show that the second waits for the first.
  h.repository.connectScript.delay = Millis(100);
  h.repository.multiScript.delay = Millis(100);
  // Taken before the connect. The two answers alone take 200 ms, so a start time set when the
  // tunnel comes up would differ from this one.
  const QDateTime pressed = h.scheduler.nowUtc();
  auto probe = connect();
  h.advance(Millis(500));
  ASSERT_TRUE(probe->done);
  ASSERT_TRUE(probe->get().isSuccess());

  // The engine's own connecting shows while the road negotiates.
  EXPECT_EQ(h.statuses(), (std::vector{TunnelStatus::connecting, TunnelStatus::negotiating, TunnelStatus::connecting,
                                       TunnelStatus::connected}));
  EXPECT_EQ(h.repository.calls, (QStringList{"connect@0", "multi@100"}));
  EXPECT_EQ(h.engine(VpnProtocol::wireguard).calls.value(0), "ensurePermission@100") << "between the two calls";
  // Fatal on purpose, because the next lines index element 0.
  ASSERT_EQ(h.repository.connectRequests.size(), 1u);
  EXPECT_EQ(h.repository.connectRequests[0].publicKey, kRotatedKey1) << "the service gets the session key";
  EXPECT_EQ(h.repository.multiRequests[0].publicKey, kRotatedKey1);
  EXPECT_EQ(h.repository.connectRequests[0].deviceId, "device-1");
  EXPECT_EQ(h.repository.connectRequests[0].connectionProfile, "auto");

  EXPECT_EQ(state().protocol, VpnProtocol::wireguard);
  EXPECT_EQ(state().tunnelIp, QString("10.8.0.10"));
  EXPECT_EQ(state().serverName, QString("Bogotá 1"));
  EXPECT_EQ(state().connectionId, QString("conn-1"));
  EXPECT_EQ(state().availableProfiles.size(), 2);
  EXPECT_EQ(state().connectedAt, pressed.toLocalTime()) << "the session starts when connect is pressed";
  EXPECT_EQ(h.funnel, (QList{PasoDelEmbudo::primerConnectIntentado, PasoDelEmbudo::primerConnectConseguido}));
  EXPECT_TRUE(h.healthMonitor.isMonitoring());
  EXPECT_EQ(h.probe->hosts.value(0), "203.0.113.9");
  EXPECT_EQ(tt::waitFor(h.configCache.getLastSuccessfulProtocol()), VpnProtocol::wireguard);

  // Traffic arriving on a live tunnel updates the state again, and that update must not be counted
  // as another connect.
  h.engine(VpnProtocol::wireguard).emitStats(10, 5);
  EXPECT_EQ(h.funnel.size(), 2) << "staying connected records nothing more";
}

// The session check comes before the first published state, the first request and the first funnel
// step, so a refusal leaves all three records empty.
TEST_F(ManagerFixture, SignedOutConnectChangesNothing) {
  h.signedIn = false;
  auto probe = connect();
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get().error().code(), "UNAUTHORIZED");
  EXPECT_EQ(probe->get().error().message(), "Sesión expirada. Inicia sesión de nuevo.");
  EXPECT_TRUE(h.published.empty());
  EXPECT_TRUE(h.repository.calls.isEmpty());
  EXPECT_TRUE(h.funnel.isEmpty());
}

// The three parts share one harness, so the call counts add up from one part to the next.
TEST_F(ManagerFixture, FailuresBeforeTheRoadPublishFailed) {
  // /connect fails.
  h.repository.connectScript.standing = fail("DEVICE_NOT_FOUND", "no device");
  auto refused = connect();
  EXPECT_EQ(refused->get().error().code(), "DEVICE_NOT_FOUND");
  EXPECT_EQ(state().status, TunnelStatus::failed);
  EXPECT_EQ(h.repository.count("multi"), 0);
  EXPECT_EQ(h.reRegistrations, 0) << "the caller re-registers, not the manager";

  // The session keys cannot be stored: failed, never stuck in connecting.
  h.secureStore.failing = true;
  auto keyless = connect();
  ASSERT_TRUE(keyless->done);
  EXPECT_EQ(keyless->get().error().code(), state().error->code());
  EXPECT_EQ(state().status, TunnelStatus::failed);
  // The count is still 1 from the first attempt. Keys are stored before the request goes out, so
  // this attempt fails without reaching the service.
  EXPECT_EQ(h.repository.count("connect"), 1);

  // No connection id yet: disconnect sends no notice.
  h.secureStore.failing = false;
  // A stop from the failed state must still end in disconnected, even though there is no session
  // to close.
  disconnect();
  EXPECT_EQ(h.repository.count("disconnect"), 0);
  EXPECT_EQ(state().status, TunnelStatus::disconnected);
}

TEST_F(ManagerFixture, MultiProfileFailureTakesTheSingleConfigurationRoad) {
  // These names form the chain for the single-configuration road: websocket first, then
  // "standard", which stands for wireguard.
  h.repository.connectScript.standing = Success{tt::testLegacyConfig(QStringList{"websocket", "standard"})};
  h.repository.multiScript.standing = fail("SERVER_ERROR", "500");
  // The script holds one failure. The websocket step uses it up, and the wireguard step that
  // follows connects.
  h.engine(VpnProtocol::wireguard).script = {B::fail()};
  std::optional<VpnProtocol> activeWhenDeclared;
  // The active protocol is sampled inside the callback, at the moment connected is published.
  // Reading it after the connect would not show which of the two came first.
  Subscription watch = h.manager->stateStream().subscribe([&](const ConnectionState& s) {
    if (s.status == TunnelStatus::connected) activeWhenDeclared = h.resolver.activeProtocol();
  });
  auto probe = connect();
  h.advance(Millis(100));
  ASSERT_TRUE(probe->done);
  ASSERT_TRUE(probe->get().isSuccess());
  EXPECT_EQ(state().status, TunnelStatus::connected);
  EXPECT_EQ(state().protocol, VpnProtocol::wireguard) << "the chain's second step connected";
  EXPECT_EQ(activeWhenDeclared, VpnProtocol::wireguard) << "marked active before the declaration";
  EXPECT_EQ(state().serverName, QString("Lima 2"));
  EXPECT_EQ(state().tunnelIp, QString("10.9.0.2"));
  EXPECT_EQ(state().connectionId, QString("conn-legacy"));
  // Health monitoring and the search for a better profile go with the multi-profile road, so
  // neither may be running after this fallback.
  EXPECT_FALSE(h.healthMonitor.isMonitoring());
  EXPECT_FALSE(h.multiNegotiator.upgradePending());
  EXPECT_EQ(h.engine(VpnProtocol::wireguard).configs.front().serverAddress, "203.0.113.20");
  h.advance(Millis(30000));
  EXPECT_EQ(h.repository.count("status"), 1) << "the status poll runs on this road too";
}

TEST_F(ManagerFixture, PinNarrowsTheOfferOnlyWhenAProfileMatches) {
  const QVector<ConnectionProfile> all{testProfile("wireguard", 10), testProfile("websocket", 20), testProfile("websocket", 30, "wss")};
  const struct {
    const char* pinned;
    std::optional<VpnProtocol> statePin;
    bool upgradeLoop;
    int wireguardTries;
  } cases[] = {{"websocket", VpnProtocol::websocket, false, 0}, {"amneziaWg", std::nullopt, true, 1}};
  for (const auto& c : cases) {
    tt::ConnectionHarness local;
    local.repository.connectScript.standing = Success{tt::testLegacyConfig()};
    local.repository.multiScript.standing = Success{tt::testOffer(all)};
    local.configBox.values["pinned_protocol"] = QString(c.pinned);
    // Wireguard fails in both rows, so both end on websocket and the number of wireguard tries
    // tells a narrowed offer from a full one.
    local.engine(VpnProtocol::wireguard).byDefault = B::fail();
    auto probe = tt::observe(local.connect());
    local.advance(Millis(1000));
    ASSERT_TRUE(probe->get().isSuccess()) << c.pinned;
    const ConnectionState& s = local.manager->currentState();
    EXPECT_EQ(s.protocol, VpnProtocol::websocket) << c.pinned;
    EXPECT_EQ(s.pinnedProtocol, c.statePin) << c.pinned;
    EXPECT_EQ(local.manager->pinnedProtocol(), c.statePin) << c.pinned;
    // A pin limits what is tried, not what is listed: all three profiles stay in the state.
    EXPECT_EQ(s.availableProfiles.size(), 3) << c.pinned;
    EXPECT_EQ(local.multiNegotiator.upgradePending(), c.upgradeLoop) << c.pinned;
    EXPECT_EQ(local.engine(VpnProtocol::wireguard).count("connect"), c.wireguardTries) << c.pinned;
  }
}

TEST_F(ManagerFixture, EngineDownByDeclarationTimeFailsWithTransportNotAlive) {
  offer({testProfile("wireguard", 10)});
  auto& wg = h.engine(VpnProtocol::wireguard);
  // Takes the engine down from within its own connected signal, so the try succeeds but the tunnel
  // is gone when the manager checks it. The nested disconnected signal does not match the
  // condition, so the callback does not repeat itself.
  Subscription flaky = wg.statusStream().subscribe([&](const TunnelStatus& s) {
    if (s == TunnelStatus::connected) wg.drop(TunnelStatus::disconnected);
  });
  auto probe = connect();
  // A status poll shows up within about 30 s of a successful connect, so after 60 s a count of
  // zero means that polling never started.
  h.advance(Millis(60000));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get().error().code(), "TRANSPORT_NOT_ALIVE");
  EXPECT_EQ(probe->get().error().message(), "El túnel no llegó a levantarse.");
  EXPECT_EQ(state().status, TunnelStatus::failed);
  EXPECT_FALSE(h.healthMonitor.isMonitoring());
  EXPECT_EQ(h.repository.count("status"), 0) << "no status poll";
}

TEST_F(ManagerFixture, DisconnectNoticeRetriesOnlyTransientErrors) {
  const struct {
    std::deque<Result<DisconnectResult>> answers;
    Millis delay;
    // Start times relative to the disconnect. With instant failures the tries are 700 ms apart: 0,
    // 700, 1400. When an answer takes 5000 ms, each try is cut at 4000 and the pause follows: 4000
    // + 700 = 4700, then 9400. Three tries are the limit.
    QStringList calls;
  } cases[] = {
      {{fail("NETWORK_ERROR", "x"), fail("NETWORK_ERROR", "x"), fail("NETWORK_ERROR", "x")}, Millis(0),
       {"disconnect@0", "disconnect@700", "disconnect@1400"}},
      {{fail("FORBIDDEN", "x")}, Millis(0), {"disconnect@0"}},
      {{fail("TIMEOUT", "x"), Success{DisconnectResult{}}}, Millis(0), {"disconnect@0", "disconnect@700"}},
      // Each try is cut at 4 s.
      {{}, Millis(5000), {"disconnect@0", "disconnect@4700", "disconnect@9400"}},
  };
  for (const auto& c : cases) {
    tt::ConnectionHarness local;
    local.repository.connectScript.standing = Success{tt::testLegacyConfig()};
    local.repository.multiScript.standing = Success{tt::testOffer({testProfile("wireguard", 10)})};
    auto connected = tt::observe(local.connect());
    local.advance(Millis(1));
    ASSERT_TRUE(connected->get().isSuccess());
    local.repository.disconnectScript.queue = c.answers;
    local.repository.disconnectScript.delay = c.delay;
    // Connecting has already used up 1 ms of the clock, so the recorded stamps are reduced by this
    // value before they are compared.
    const qint64 start = local.scheduler.monotonic().count();
    std::optional<qint64> initialAt;
    Subscription watch = local.manager->stateStream().subscribe([&](const ConnectionState& s) {
      // A disconnected state that still carries a connection id is passed over. The one without an
      // id marks the end of the disconnect, and a later match would replace an earlier one.
      if (s.status == TunnelStatus::disconnected && !s.connectionId) initialAt = local.scheduler.monotonic().count();
    });
    auto stopping = tt::observe(local.manager->disconnect());
    local.advance(Millis(20000));
    ASSERT_TRUE(stopping->done);
    QStringList calls;
    for (const auto& call : local.repository.calls.filter("disconnect@")) {
      calls << QStringLiteral("disconnect@%1").arg(call.section('@', 1).toLongLong() - start);
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(local.manager->currentState().status, TunnelStatus::disconnected);
    EXPECT_FALSE(local.manager->currentState().error) << "the notice never changes the state";
    ASSERT_TRUE(initialAt);
    const qint64 lastTry = c.calls.last().section('@', 1).toLongLong();
    // Not an equality, because the last try can itself take time: in the slow row it starts at
    // 9400 and is cut at 13400.
    EXPECT_GE(*initialAt - start, lastTry) << "the initial state follows the last try";
  }
}

TEST_F(ManagerFixture, PreservedSessionKeepsStartAndTotals) {
  offer({testProfile("wireguard", 10)});
  connect();
  // Copied, because the state it comes from is replaced by the disconnect and the next connect.
  const QDateTime started = *state().connectedAt;
  h.advance(Millis(60000));
  h.engine(VpnProtocol::wireguard).emitStats(1000, 500);
  disconnect(true);
  EXPECT_EQ(state().status, TunnelStatus::disconnected);

  auto again = connect(true);
  ASSERT_TRUE(again->get().isSuccess());
  EXPECT_EQ(state().connectedAt, started);
  // The engine counts from zero again after a reconnect, so the manager adds the preserved totals:
  // 1000 + 200 = 1200 in and 500 + 100 = 600 out.
  h.engine(VpnProtocol::wireguard).emitStats(200, 100);
  EXPECT_EQ(state().stats->bytesIn, 1200);
  EXPECT_EQ(state().stats->bytesOut, 600);
  // The duration runs from the first start and includes the time offline: 60 s connected plus the
  // 20 s spent in the disconnect helper.
  EXPECT_EQ(state().stats->duration, Millis(started.msecsTo(h.scheduler.nowUtc())));

  // Without the preserve flag, both the start time and the totals begin anew, so the 7 bytes below
  // stand alone.
  disconnect();
  auto fresh = connect();
  ASSERT_TRUE(fresh->get().isSuccess());
  EXPECT_GT(*state().connectedAt, started);
  h.engine(VpnProtocol::wireguard).emitStats(7, 3);
  EXPECT_EQ(state().stats->bytesIn, 7);
}

TEST_F(ManagerFixture, SwitchServerKeepsTheSessionAndItsTraffic) {
  // The country comes first and the server id second. With no session to move, the call is refused
  // and publishes nothing.
  auto before = tt::observe(h.manager->switchServer(QString("PE"), std::nullopt));
  ASSERT_TRUE(before->done);
  EXPECT_EQ(before->get().error().code(), "NOT_CONNECTED");
  EXPECT_TRUE(h.published.empty());

  offer({testProfile("wireguard", 10)});
  connect();
  const QDateTime started = *state().connectedAt;
  h.engine(VpnProtocol::wireguard).emitStats(1000, 500);
  auto switched = tt::observe(h.manager->switchServer(QString("PE"), QString("srv-9")));
  h.advance(Millis(1000));
  ASSERT_TRUE(switched->get().isSuccess());
  // The list also holds the request of the first connect, so the one made by the switch is the
  // last.
  EXPECT_EQ(h.repository.connectRequests.back().preferredServerId, QString("srv-9"));
  EXPECT_EQ(h.repository.connectRequests.back().preferredCountry, QString("PE"));
  EXPECT_EQ(h.repository.count("disconnect"), 0) << "no notice for the previous session";
  EXPECT_EQ(state().connectedAt, started);
  // The new tunnel reports its own small counters, which are added to the old ones: 1000 + 50 =
  // 1050 and 500 + 20 = 520.
  h.engine(VpnProtocol::wireguard).emitStats(50, 20);
  EXPECT_EQ(state().stats->bytesIn, 1050) << "totals never go backwards";
  EXPECT_EQ(state().stats->bytesOut, 520);
}

TEST_F(ManagerFixture, DisconnectDuringTheSecondProfileWins) {
  offer({testProfile("wireguard", 10), testProfile("websocket", 20), testProfile("amneziawg", 30, "amneziawg")});
  h.engine(VpnProtocol::wireguard).byDefault = B::fail();
  // Wireguard fails at once and websocket needs 5 s, which leaves a wide window for a stop in the
  // middle of the second try.
  h.engine(VpnProtocol::websocket).byDefault = B::succeed(Millis(5000));
  auto probe = connect();
  h.advance(Millis(2000));  // the websocket profile is being tried
  ASSERT_EQ(h.engine(VpnProtocol::websocket).count("connect"), 1);
  auto stopping = tt::observe(h.manager->disconnect());
  // Runs far past the moment at which websocket would have connected, so a late success would show
  // up in the checks below.
  h.advance(Millis(120000));
  ASSERT_TRUE(probe->done);
  ASSERT_TRUE(stopping->done);
  ASSERT_TRUE(probe->get().isFailure());
  EXPECT_EQ(probe->get().error().code(), kSupersededCode);
  EXPECT_EQ(state().status, TunnelStatus::disconnected);
  // Being overtaken by a stop is reported to the caller of connect, but it is not an error of the
  // connection state.
  EXPECT_FALSE(state().error);
  for (const auto& [p, engine] : h.engines) {
    EXPECT_NE(engine->currentStatus(), TunnelStatus::connected) << engine->name().toStdString();
  }
  EXPECT_EQ(h.engine(VpnProtocol::amneziaWg).count("connect"), 0) << "no further profile is tried";
  EXPECT_EQ(h.repository.count("status"), 0);
  EXPECT_FALSE(h.healthMonitor.isMonitoring());
  EXPECT_FALSE(h.multiNegotiator.upgradePending());
  EXPECT_EQ(h.published.back().status, TunnelStatus::disconnected) << "nothing published after the stop";
}

TEST_F(ManagerFixture, EngineThatAnswersAfterTheStopIsTakenDownAgain) {
  offer({testProfile("wireguard", 10)});
  // The stop arrives while the key for the tunnel configuration is being read.
  h.secureStore.entries.clear();
  h.repository.multiScript.delay = Millis(100);
  auto probe = connect();
  h.advance(Millis(100));
  ASSERT_EQ(state().status, TunnelStatus::connected);
  // A second connect whose negotiation hangs, then a stop.
  h.engine(VpnProtocol::wireguard).script = {B::hang()};
  auto second = connect();
  // The offer takes 100 ms, so after 200 ms the second connect is past its requests and waiting on
  // the engine.
  h.advance(Millis(200));
  auto stopping = tt::observe(h.manager->disconnect());
  h.advance(Millis(20000));
  EXPECT_EQ(second->get().error().code(), kSupersededCode);
  EXPECT_EQ(h.engine(VpnProtocol::wireguard).currentStatus(), TunnelStatus::disconnected);
  EXPECT_EQ(state().status, TunnelStatus::disconnected);
}

TEST_F(ManagerFixture, DisconnectTailYieldsToANewerConnect) {
  offer({testProfile("wireguard", 10)});
  connect();
  // Keeps the first disconnect waiting for its notice until 2000 ms, while the new connect starts
  // at 500 ms.
  h.repository.disconnectScript.delay = Millis(2000);
  auto stopping = tt::observe(h.manager->disconnect());
  h.advance(Millis(500));
  auto again = connect();
  // Lets the old notice finish. If its last step still reset the state, the new session would lose
  // its connected status and its id.
  h.advance(Millis(10000));
  ASSERT_TRUE(stopping->done);
  ASSERT_TRUE(again->get().isSuccess());
  EXPECT_EQ(state().status, TunnelStatus::connected);
  EXPECT_EQ(state().connectionId, QString("conn-1"));
  // A lost tunnel leads to reconnecting when the manager still holds the session, which a check of
  // the status alone would not prove.
  h.engine(VpnProtocol::wireguard).drop();
  EXPECT_EQ(state().status, TunnelStatus::reconnecting) << "the new session is still held";
}
