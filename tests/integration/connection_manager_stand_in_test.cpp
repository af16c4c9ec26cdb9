#include <QTimer>
#include <algorithm>

#include "core/async/tasks.h"
#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "features/connection/domain/negotiation_cancel.h"
#include "integration/connect_rig.h"
#include "support/scaled_scheduler.h"
#include "support/time_scale.h"

namespace tarnek::testing {
namespace {

// The container's connection manager against the stand-in over real TLS, with the simulated
// engine (never failing) on a clock 20 times faster, and a health probe that only records.
// An instrumented build runs the clock less fast: a 4 s notice limit at twenty times is 200 ms,
// shorter than the service's answer over TLS takes there.
constexpr int kSpeedUp = std::max(1, 20 / kTimeScale);

class ConnectionManagerStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.dir.isValid());
    const QString why = rig.prepare();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    recording = manager().stateStream().subscribe([this](const ConnectionState& s) { states.push_back(s); });
    rig.service.clearRequests();
  }

  ConnectionManager& manager() { return rig.container->connectionManager(); }
  std::shared_ptr<MockTunnelEngine> engine() {
    return std::static_pointer_cast<MockTunnelEngine>(rig.container->tunnelEnginePtr());
  }
  QString storedSessionKey() const {
    return rig.secureStore ? rig.secureStore->entries.value(QStringLiteral("tarnek_wg_session_public_key")) : QString();
  }
  const json::Json* serviceRecord() { return rig.service.state().connection(rig.deviceId); }

  ScaledScheduler fast{kSpeedUp};
  QStringList probed;
  ConnectRig rig{{.scheduler = &fast,
                  .makeEngine = [this](VpnProtocol) -> std::shared_ptr<TunnelEngine> {
                    return std::make_shared<MockTunnelEngine>(fast, [] { return 0.5; });
                  },
                  .healthProbe = [this](QString host, int port, Millis) -> QCoro::Task<ProbeOutcome> {
                    probed << QStringLiteral("%1:%2").arg(host).arg(port);
                    co_return ProbeOutcome::connected;
                  }}};
  std::vector<ConnectionState> states;
  Subscription recording;
};

TEST_F(ConnectionManagerStandInTest, ConnectsThroughBothSessionCallsThenDisconnectsAndTellsTheService) {
  const Result<void> connected = tarnek::testing::waitFor(rig.connect());
  ASSERT_TRUE(connected.isSuccess()) << connected.error().toString().toStdString();

  // The engine's own "connecting" is mirrored while the profile is tried.
  EXPECT_EQ(distinctStatuses(states), (std::vector<TunnelStatus>{TunnelStatus::connecting, TunnelStatus::negotiating,
                                                                 TunnelStatus::connecting, TunnelStatus::connected}));
  const ConnectionState& now = manager().currentState();
  EXPECT_EQ(now.status, TunnelStatus::connected);
  EXPECT_EQ(now.serverName, QStringLiteral("New York 1"));
  EXPECT_EQ(now.serverCountry, QStringLiteral("US"));
  EXPECT_EQ(now.protocol, VpnProtocol::wireguard);
  ASSERT_TRUE(now.tunnelIp.has_value());
  EXPECT_TRUE(now.tunnelIp->startsWith(QStringLiteral("10.8.0."))) << now.tunnelIp->toStdString();
  EXPECT_EQ(engine()->currentStatus(), TunnelStatus::connected);

  // Both session calls carry the rotated session key, not the device key.
  const QStringList single = rig.sentKeys(QStringLiteral("/connect"));
  const QStringList multi = rig.sentKeys(QStringLiteral("/connect/multi-profile"));
  ASSERT_EQ(single.size(), 1);
  ASSERT_EQ(multi, single);
  EXPECT_EQ(single.front(), storedSessionKey());
  EXPECT_NE(single.front(), rig.devicePublicKey);

  // The held session is the service's current one for this device.
  const json::Json* record = serviceRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(now.connectionId, json::text(*record, "connection_id"));
  EXPECT_EQ(json::boolean(*record, "connected"), true);

  // Health is watched on the server's probe port.
  ASSERT_TRUE(spinUntil([&] { return !probed.isEmpty(); }, 10000));
  EXPECT_EQ(probed.front(), QStringLiteral("127.0.0.1:9090"));

  states.clear();
  tarnek::testing::waitFor(manager().disconnect());
  EXPECT_EQ(distinctStatuses(states), (std::vector<TunnelStatus>{TunnelStatus::disconnecting, TunnelStatus::disconnected}));
  EXPECT_EQ(manager().currentState().status, TunnelStatus::disconnected);
  EXPECT_FALSE(manager().currentState().connectionId.has_value());
  EXPECT_EQ(engine()->currentStatus(), TunnelStatus::disconnected);
  const auto notices = rig.service.requestsTo("POST", QStringLiteral("/disconnect"));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices.front().body, QByteArray(R"({"device_id":")") + rig.deviceId.toUtf8() + R"(","connection_id":")" +
                                      now.connectionId->toUtf8() + R"("})");
  record = serviceRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(json::boolean(*record, "connected"), false);
  EXPECT_EQ(json::text(*record, "disconnect_reason"), QStringLiteral("client_disconnect"));

  // Nothing keeps running: no status poll reaches the service after the stop.
  const std::size_t before = rig.service.requests().size();
  tarnek::testing::waitFor(Scheduler::system().sleep(Millis(ConnectionManager::kPollInterval.count() / kSpeedUp * 2)));
  EXPECT_EQ(rig.service.requests().size(), before);
}

TEST_F(ConnectionManagerStandInTest, DisconnectWhileNegotiatingWinsAndLeavesNothingUp) {
  bool asked = false;
  Subscription watch = manager().stateStream().subscribe([&](const ConnectionState& s) {
    if (s.status != TunnelStatus::negotiating || asked) return;
    asked = true;
    fireAndForgetQueued([this] { return manager().disconnect(); });
  });
  const Result<void> connected = tarnek::testing::waitFor(rig.connect());
  ASSERT_TRUE(asked) << "never negotiated";
  ASSERT_TRUE(connected.isFailure());
  EXPECT_EQ(connected.error().code(), kSupersededCode);
  ASSERT_TRUE(spinUntil([&] { return manager().currentState().status == TunnelStatus::disconnected; }, 10000));

  const auto seen = distinctStatuses(states);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), TunnelStatus::connected), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), TunnelStatus::failed), 0);
  // The engine's late connect neither comes up nor is left running.
  tarnek::testing::waitFor(Scheduler::system().sleep(Millis(200)));
  EXPECT_EQ(engine()->currentStatus(), TunnelStatus::disconnected);
  EXPECT_EQ(manager().currentState().status, TunnelStatus::disconnected);

  // The session the service opened is ended by the notice.
  const json::Json* record = serviceRecord();
  ASSERT_NE(record, nullptr);
  const auto notices = rig.service.requestsTo("POST", QStringLiteral("/disconnect"));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(json::text(*notices.front().json(), "connection_id"), json::text(*record, "connection_id"));
  EXPECT_EQ(json::boolean(*record, "connected"), false);

  // No status poll and no health probe after the stop.
  const std::size_t before = rig.service.requests().size();
  probed.clear();
  tarnek::testing::waitFor(Scheduler::system().sleep(Millis(ConnectionManager::kPollInterval.count() / kSpeedUp * 2)));
  EXPECT_EQ(rig.service.requests().size(), before);
  EXPECT_TRUE(probed.isEmpty()) << probed.join(u' ').toStdString();
}

}  // namespace
}  // namespace tarnek::testing
