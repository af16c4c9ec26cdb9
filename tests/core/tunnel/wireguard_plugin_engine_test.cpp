/*
 * Exercises the WireGuard engine against a fake plug-in, fake host tools and a manual clock, so
 * timeouts of many seconds run at once and at exact moments. The shared engine contract runs
 * first, then come the pure functions for configuration text, field checks and stage names. The
 * remaining tests follow a connection through start, handshake proof, the one-second tick and
 * disconnect. Each of them starts an operation, moves the clock and then reads the finished task,
 * the recorded calls and the emitted statuses. The last two overlap an abandoned attempt with a
 * newer one.
 */
#include <gtest/gtest.h>

#include "core/async/manual_scheduler.h"
#include "core/tunnel/engines/wireguard_plugin_engine.h"
#include "core/tunnel/wireguard_config.h"
#include "support/engine_contract.h"
#include "support/fake_wireguard_plugin.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

// The scheduler is declared first because the plug-in is built from it and the engine keeps a
// pointer to it; members are destroyed in reverse order, so it also goes last. The probe captures
// this, so a rig must stay where it was constructed.
struct WireGuardRig {
  ManualScheduler scheduler;
  std::shared_ptr<FakeWireGuardPlugin> plugin = std::make_shared<FakeWireGuardPlugin>(scheduler);
  std::shared_ptr<FakeWireGuardHostTools> host = std::make_shared<FakeWireGuardHostTools>();
  // False by default, so a rig left alone can prove its tunnel only through the byte counters.
  bool probeAnswers = false;
  int probes = 0;
  std::shared_ptr<WireGuardPluginEngine> engine;

  WireGuardRig() {
    WireGuardPluginEngine::Options options;
    options.scheduler = &scheduler;
    options.probe = [this]() -> QCoro::Task<bool> {
      // Counted before the wait, so a probe that is still hanging is already included.
      ++probes;
      // A probe that never answers gives up after its 3 s limit.
      if (!probeAnswers) co_await scheduler.sleep(Millis(3000));
      co_return probeAnswers;
    };
    engine = std::make_shared<WireGuardPluginEngine>(plugin, host, options);
  }
};

// Adapts the rig to the shared engine contract by turning each abstract situation into settings of
// the fake plug-in.
class WireGuardHarness final : public EngineContractHarness {
 public:
  std::shared_ptr<TunnelEngine> engine() override { return rig.engine; }
  ManualScheduler& scheduler() override { return rig.scheduler; }
  TunnelConfig config() override { return sampleWireGuardConfig(); }
  void arrangeConnectSucceeds() override {
    rig.plugin->stagesOnStart = {QStringLiteral("connecting"), QStringLiteral("connected")};
    // Clears an error set by an earlier arrangement, so a harness can go from a throwing connect
    // to a working one.
    rig.plugin->throwOnStart.reset();
  }
  // The plug-in starts without an error but never reports connected, so the failure comes from the
  // stage wait running out.
  void arrangeConnectFails() override { rig.plugin->stagesOnStart = {QStringLiteral("connecting")}; }
  void arrangeConnectThrows() override { rig.plugin->throwOnStart = QStringLiteral("service manager exploded"); }
  void arrangeDisconnectThrows() override { rig.plugin->throwOnStop = true; }
  WireGuardRig rig;
};

}  // namespace

// The contract receives a factory rather than an instance, and each call builds a harness with its
// own clock and plug-in.
TARNEK_ENGINE_CONTRACT(WireGuardPluginEngine, [] { return std::make_unique<WireGuardHarness>(); })

TEST(WireGuardTexts, FallbacksAndConfigurationText) {
  EXPECT_EQ(dnsWithFallback(QStringLiteral("  ")), QStringLiteral("1.1.1.1"));
  EXPECT_EQ(dnsWithFallback(QStringLiteral(" 9.9.9.9 ")), QStringLiteral("9.9.9.9"));
  EXPECT_EQ(allowedIpsWithIpv6(QString()), QStringLiteral("0.0.0.0/0, ::/0"));
  EXPECT_EQ(allowedIpsWithIpv6(QStringLiteral("10.0.0.0/8")), QStringLiteral("10.0.0.0/8, ::/0"));
  EXPECT_EQ(allowedIpsWithIpv6(QStringLiteral(" 0.0.0.0/0, ::/0 ")), QStringLiteral("0.0.0.0/0, ::/0"));

  TunnelConfig c = sampleWireGuardConfig();
  EXPECT_EQ(buildWgQuickConfig(c),
            QStringLiteral("[Interface]\n"
                           "PrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
                           "Address = 10.77.0.2/32\n"
                           "DNS = 10.77.0.1\n"
                           "\n"
                           "[Peer]\n"
                           "PublicKey = HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=\n"
                           "Endpoint = 10.10.0.2:51820\n"
                           "AllowedIPs = 10.77.0.0/24, ::/0\n"
                           "PersistentKeepalive = 25\n"));
  c.serverAddress = QStringLiteral("fd00::2");
  // An IPv6 address needs brackets, or its colons could not be told from the one before the port.
  // An address that already has them must not get a second pair.
  EXPECT_EQ(wireGuardEndpoint(c), QStringLiteral("[fd00::2]:51820"));
  c.serverAddress = QStringLiteral("[fd00::2]");
  EXPECT_EQ(wireGuardEndpoint(c), QStringLiteral("[fd00::2]:51820"));
  EXPECT_FALSE(c.redacted().contains(c.privateKey));
}

TEST(WireGuardTexts, FieldValidation) {
  // Each case damages a single field of an otherwise valid configuration, so a rejection can only
  // come from that field.
  struct Case {
    const char* name;
    std::function<void(TunnelConfig&)> spoil;
  };
  const std::vector<Case> bad = {
      {"newline in tunnel address", [](TunnelConfig& c) { c.tunnelIp = QStringLiteral("10.0.0.2/32\nPostUp = id"); }},
      {"carriage return in dns", [](TunnelConfig& c) { c.dns = QStringLiteral("1.1.1.1\r"); }},
      {"NUL in allowed ips", [](TunnelConfig& c) { c.allowedIps = QString(QChar(0)) + QStringLiteral("0.0.0.0/0"); }},
      {"line separator", [](TunnelConfig& c) { c.allowedIps = QString(QChar(0x2028)); }},
      {"short key", [](TunnelConfig& c) { c.privateKey = QStringLiteral("AAAA"); }},
      {"key of 31 bytes", [](TunnelConfig& c) { c.serverPublicKey = QString::fromLatin1(QByteArray(31, 'k').toBase64()); }},
      {"key not base64", [](TunnelConfig& c) { c.serverPublicKey = QString(43, u'*') + u'='; }},
      {"host with space", [](TunnelConfig& c) { c.serverAddress = QStringLiteral("vpn example.com"); }},
      {"host with port", [](TunnelConfig& c) { c.serverAddress = QStringLiteral("vpn.example.com:1"); }},
      {"bad dotted quad", [](TunnelConfig& c) { c.serverAddress = QStringLiteral("999.1.1.1"); }},
      {"bracketed IPv4", [](TunnelConfig& c) { c.serverAddress = QStringLiteral("[10.0.0.1]"); }},
      {"empty host", [](TunnelConfig& c) { c.serverAddress.clear(); }},
      {"port 0", [](TunnelConfig& c) { c.serverPort = 0; }},
      {"port 65536", [](TunnelConfig& c) { c.serverPort = 65536; }},
      {"negative keep-alive", [](TunnelConfig& c) { c.persistentKeepalive = -1; }},
  };
  for (const auto& [name, spoil] : bad) {
    WireGuardRig rig;
    TunnelConfig c = sampleWireGuardConfig();
    spoil(c);
    EXPECT_EQ(validateWireGuardFields(c).isFailure(), true) << name;
    // Subscribed before connect, otherwise the connecting status could be missed.
    StatusRecorder rec(rig.engine->statusStream());
    auto probe = observe(rig.engine->connect(c));
    // One millisecond is enough because a rejected configuration must fail without entering any
    // timed wait.
    rig.scheduler.advance(Millis(1));
    ASSERT_TRUE(probe->done) << name;
    ASSERT_TRUE(probe->get().isFailure()) << name;
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("TUNNEL_CONNECT_FAILED")) << name;
    // Not even initialize may reach the plug-in, although the listener still sees a normal attempt
    // that goes from connecting to failed.
    EXPECT_TRUE(rig.plugin->calls.empty()) << name << ": nothing is started";
    EXPECT_EQ(rec.statuses, (std::vector{TunnelStatus::connecting, TunnelStatus::failed})) << name;
  }
  // Guards against checks that are too strict: names with hyphens and digits, plain IPv4, and IPv6
  // with or without brackets must pass.
  for (const char* host : {"vpn.example.com", "10.0.0.1", "fd00::1", "[fd00::1]", "a-b.c0"}) {
    TunnelConfig c = sampleWireGuardConfig();
    c.serverAddress = QString::fromLatin1(host);
    EXPECT_TRUE(validateWireGuardFields(c).isSuccess()) << host;
  }
}

TEST(WireGuardStages, MappingTable) {
  // Stage names are matched without regard to letter case, as the Reconnecting and DENIED rows
  // show. An empty stage counts as disconnected.
  const std::vector<std::pair<const char*, TunnelStatus>> table = {
      {"connected", TunnelStatus::connected},         {"connecting", TunnelStatus::connecting},
      {"waitingConnection", TunnelStatus::connecting}, {"authenticating", TunnelStatus::connecting},
      {"preparing", TunnelStatus::connecting},        {"disconnecting", TunnelStatus::disconnecting},
      {"exiting", TunnelStatus::disconnecting},       {"reconnect", TunnelStatus::reconnecting},
      {"Reconnecting", TunnelStatus::reconnecting},   {"noConnection", TunnelStatus::failed},
      {"denied", TunnelStatus::failed},               {"DENIED", TunnelStatus::failed},
      {"disconnected", TunnelStatus::disconnected},   {"", TunnelStatus::disconnected},
  };
  for (const auto& [stage, expected] : table) {
    EXPECT_EQ(mapWireGuardStage(QString::fromLatin1(stage)), expected) << stage;
  }
}

TEST(WireGuardEngine, ConnectOrderAndHardening) {
  WireGuardRig rig;
  std::vector<QString> order;
  // Stores the number of starts beside each status, which makes the order between the two visible:
  // connecting has to be emitted while the count is still 0.
  auto sub = rig.engine->statusStream().subscribe([&](const TunnelStatus& s) {
    order.push_back(QStringLiteral("status ") + tunnelStatusName(s) + QStringLiteral(" after ") +
                    QString::number(rig.plugin->count(QStringLiteral("start"))) + QStringLiteral(" starts"));
  });
  auto probe = observe(rig.engine->connect(sampleWireGuardConfig()));
  rig.scheduler.advance(Millis(100));
  ASSERT_TRUE(probe->done);
  ASSERT_TRUE(probe->get().isSuccess());
  EXPECT_EQ(order.front(), QStringLiteral("status connecting after 0 starts"));
  EXPECT_EQ(rig.plugin->calls, (std::vector<QString>{QStringLiteral("initialize wg0 wg0"),
                                                     QStringLiteral("start 10.10.0.2:51820")}));
  EXPECT_EQ(rig.plugin->lastStart->wgQuickConfig, buildWgQuickConfig(sampleWireGuardConfig()));
  const auto& h = rig.host->calls;
  // Gives the position of a call, or h.size() when it was never made. A missing call on the left
  // of the comparisons below therefore fails them as well.
  const auto at = [&](const QString& c) { return std::find(h.begin(), h.end(), c) - h.begin(); };
  // Stale services go before the new tunnel's configuration path is asked for. The file is then
  // hardened before the leftovers are cleaned, and the cleaning is given the same path so that it
  // spares the file in use.
  EXPECT_LT(at(QStringLiteral("purge")), at(QStringLiteral("activeConfigPath")));
  EXPECT_LT(at(QStringLiteral("harden C:\\ProgramData\\TarnekVPN\\wg_1.conf")),
            at(QStringLiteral("clean C:\\ProgramData\\TarnekVPN\\wg_1.conf")));

  // A second connect stops the plug-in first; its "disconnected" report comes before start and
  // does not end the new attempt's wait.
  auto again = observe(rig.engine->connect(sampleWireGuardConfig()));
  rig.scheduler.advance(Millis(100));

  ASSERT_TRUE(again->done);
  EXPECT_TRUE(again->get().isSuccess()) << again->get().error().toString().toStdString();
  // Both counts cover the two connects together: initialisation is not repeated, and the single
  // stop belongs to the second connect.
  EXPECT_EQ(rig.plugin->count(QStringLiteral("initialize")), 1);
  EXPECT_EQ(rig.plugin->count(QStringLiteral("stop")), 1);
}

TEST(WireGuardEngine, StartErrorsMapToPermissionOrConnectFailure) {
  // Permission problems are recognised by phrases inside the error text, in any letter case. The
  // flag picks the expected message: a fixed one for permission errors, the plug-in's own text for
  // everything else.
  const std::vector<std::tuple<const char*, const char*, bool>> table = {
      {"The USER CANCELLED the prompt", "TUNNEL_PERMISSION_DENIED", true},
      {"Access is denied", "TUNNEL_PERMISSION_DENIED", true},
      {"VPN not prepared", "TUNNEL_PERMISSION_DENIED", true},
      {"service wg0 failed to start", "TUNNEL_CONNECT_FAILED", false},
  };
  for (const auto& [text, code, permission] : table) {
    WireGuardRig rig;
    rig.plugin->throwOnStart = QString::fromLatin1(text);
    auto probe = observe(rig.engine->connect(sampleWireGuardConfig()));
    rig.scheduler.advance(Millis(100));
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().error().code(), QString::fromLatin1(code)) << text;
    EXPECT_EQ(probe->get().error().message(), permission ? WireGuardPluginEngine::permissionDeniedMessage()
                                                         : QString::fromLatin1(text));
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::failed);
  }
  // An initialisation refused the same way.
  WireGuardRig rig;
  // Here the refusal is returned as a failed result and not thrown, and it must end in the same
  // code.
  rig.plugin->initResult = fail(QStringLiteral("PLUGIN"), QStringLiteral("permission denied by policy"));
  auto probe = observe(rig.engine->connect(sampleWireGuardConfig()));
  rig.scheduler.advance(Millis(100));
  EXPECT_EQ(probe->get().error().code(), QStringLiteral("TUNNEL_PERMISSION_DENIED"));
}

TEST(WireGuardEngine, HandshakeTimeouts) {
  {  // No connected stage within 8 s.
    WireGuardRig rig;
    rig.plugin->stagesOnStart = {QStringLiteral("connecting")};
    auto probe = observe(rig.engine->connect(sampleWireGuardConfig()));
    // One millisecond before the limit the attempt must still be waiting. The next step takes the
    // clock to 8009 ms, just past it.
    rig.scheduler.advance(Millis(7999));
    EXPECT_FALSE(probe->done);
    rig.scheduler.advance(Millis(10));
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("TUNNEL_HANDSHAKE_TIMEOUT"));
    EXPECT_EQ(probe->get().error().message(), WireGuardPluginEngine::handshakeTimeoutMessage());
    EXPECT_EQ(rig.plugin->count(QStringLiteral("stop")), 1) << "the engine disconnected";
    // The clean-up stop must not leave the engine at disconnected, because failed is what tells
    // the listener how the attempt ended.
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::failed);
  }
  {  // Connected at once, but no received bytes and the probe never answers.
    WireGuardRig rig;
    // Counters that can be read but show zero received bytes do not prove a handshake, so the
    // engine has to turn to the probe.
    rig.host->counters = QStringList{QStringLiteral("0"), QStringLiteral("0")};
    auto probe = observe(rig.engine->connect(sampleWireGuardConfig()));
    // Each probe takes 3000 ms to give up, so two in a row end at 6000 ms. The attempt is
    // therefore still open at 5900 ms and must be over by 9900 ms.
    rig.scheduler.advance(Millis(5900));
    EXPECT_FALSE(probe->done);
    rig.scheduler.advance(Millis(4000));
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("TUNNEL_HANDSHAKE_TIMEOUT"));
    EXPECT_GE(rig.probes, 2);
    EXPECT_EQ(rig.plugin->count(QStringLiteral("stop")), 1);
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::failed);
  }
  {  // The probe proves the tunnel when the counters cannot be read.
    WireGuardRig rig;
    rig.host->counters.reset();
    rig.probeAnswers = true;
    auto probe = observe(rig.engine->connect(sampleWireGuardConfig()));
    // Far shorter than one probe limit, so the success has to come from the immediate answer.
    rig.scheduler.advance(Millis(100));
    ASSERT_TRUE(probe->done);
    EXPECT_TRUE(probe->get().isSuccess());
  }
}

namespace {
// Connects the rig and answers the statistics seen from then on.
std::shared_ptr<std::vector<ByteStats>> connectAndWatch(WireGuardRig& rig, Subscription& sub) {
  // Shared with the callback, which keeps the vector alive after this helper returns. The
  // subscription is handed out through sub so that the caller decides how long it lasts.
  auto stats = std::make_shared<std::vector<ByteStats>>();
  sub = rig.engine->statsStream().subscribe([stats](const ByteStats& s) { stats->push_back(s); });
  auto probe = observe(rig.engine->connect(sampleWireGuardConfig()));
  // Runs what is due without moving the clock, so the first tick falls exactly 1000 ms after this
  // point.
  rig.scheduler.runPending();
  EXPECT_TRUE(probe->done && probe->get().isSuccess());
  // Connecting reads the counters as well, so the count restarts here to cover the ticks alone.
  rig.host->reads = 0;
  return stats;
}
}  // namespace

TEST(WireGuardEngine, TickScheduleAndDownDetector) {
  WireGuardRig rig;
  Subscription sub;
  auto stats = connectAndWatch(rig, sub);
  // Reads on ticks 1, 3, 5; liveness on ticks 3 and 6, both "disconnected".
  rig.plugin->stageAnswers = {QStringLiteral("disconnected"), QStringLiteral("disconnected")};
  std::vector<int> readsAfterTick;
  for (int tick = 1; tick <= 6; ++tick) {
    rig.scheduler.advance(Millis(1000));
    readsAfterTick.push_back(rig.host->reads);
  }
  // The count rises on ticks 1, 3 and 5 only. On even ticks the engine publishes without asking
  // the host again.
  EXPECT_EQ(readsAfterTick, (std::vector<int>{1, 1, 2, 2, 3, 3}));
  // One disconnected reading at tick 3 is not enough; the second in a row at tick 6 ends the
  // connection.
  EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::disconnected);
  EXPECT_EQ(stats->size(), 5u) << "ticks 1-5 publish, the drop at tick 6 does not";
  EXPECT_EQ(stats->back().bytesIn, 100);
  // The duration follows the ticks, so the fifth publication reports 5000 ms.
  EXPECT_EQ(stats->back().duration, Millis(5000));
  rig.scheduler.advance(Millis(5000));
  EXPECT_EQ(stats->size(), 5u) << "the tick stopped";

  // A single bad reading followed by a good one changes nothing.
  WireGuardRig other;
  Subscription sub2;
  auto stats2 = connectAndWatch(other, sub2);
  // Used at ticks 3, 6, 9 and 12. The connected answer at tick 6 resets the run of bad readings,
  // so the one at tick 9 is the first again. The empty answer at tick 12 does not count as a
  // second one, even though the stage mapping turns an empty text into disconnected.
  other.plugin->stageAnswers = {QStringLiteral("disconnected"), QStringLiteral("connected"),
                                QStringLiteral("disconnected"), QString()};
  other.scheduler.advance(Millis(12'000));
  EXPECT_EQ(other.engine->currentStatus(), TunnelStatus::connected);
  EXPECT_EQ(stats2->size(), 12u);
}

TEST(WireGuardEngine, CountersNeverGoDown) {
  WireGuardRig rig;
  Subscription sub;
  auto stats = connectAndWatch(rig, sub);
  const auto reading = [](const char* in, const char* out) {
    return std::optional<QStringList>(QStringList{QString::fromLatin1(in), QString::fromLatin1(out)});
  };
  // Each direction is judged separately. From 500 and 70, the second reading changes nothing,
  // since 400 is lower and abc is no number. The third raises only the sent side to 90, the
  // missing fourth keeps both, and the padded fifth is trimmed to 800 and 95.
  rig.host->counterQueue = {reading("500", "70"), reading("400", "abc"), reading("x", "90"),
                            std::nullopt, reading(" 800\r", "95 ")};
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  for (int i = 0; i < 10; ++i) {
    rig.scheduler.advance(Millis(1000));
  }
  for (const auto& s : *stats) seen.emplace_back(s.bytesIn, s.bytesOut);
  // Reads on ticks 1, 3, 5, 7, 9.
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                      {500, 70}, {500, 70}, {500, 70}, {500, 70}, {500, 90}, {500, 90},
                      {500, 90}, {500, 90}, {800, 95}, {800, 95}}));
}

TEST(WireGuardEngine, StageReportsAndRefresh) {
  WireGuardRig rig;
  StatusRecorder rec(rig.engine->statusStream());
  // These reports arrive without any connect, straight from the plug-in to the listener.
  rig.plugin->report(QStringLiteral("disconnected"));
  rig.plugin->report(QStringLiteral("disconnected"));
  EXPECT_EQ(rec.statuses, (std::vector{TunnelStatus::disconnected, TunnelStatus::disconnected}))
      << "a report is emitted also when unchanged";

  rig.plugin->currentStage = QStringLiteral("disconnected");
  // A refresh asks for the current stage and emits only on a difference, unlike a report, which is
  // passed on each time.
  auto same = observe(rig.engine->refreshStatus());
  rig.scheduler.runPending();
  EXPECT_EQ(rec.statuses.size(), 2u) << "refresh with an unchanged stage emits nothing";
  rig.plugin->currentStage = QStringLiteral("reconnect");
  auto changed = observe(rig.engine->refreshStatus());
  rig.scheduler.runPending();
  EXPECT_EQ(rec.statuses.back(), TunnelStatus::reconnecting);
}

TEST(WireGuardEngine, EnsurePermissionIgnoresErrors) {
  WireGuardRig rig;
  rig.plugin->throwOnPermission = true;
  auto probe = observe(rig.engine->ensurePermission());
  rig.scheduler.runPending();
  ASSERT_TRUE(probe->done);
  EXPECT_FALSE(probe->error);
  // The request was really made and its error swallowed, so the caller may continue to connect.
  EXPECT_EQ(rig.plugin->count(QStringLiteral("requestPermission")), 1);
}

TEST(WireGuardEngine, AbandonedAttemptLeavesTheNewerTunnelAlone) {
  WireGuardRig rig;
  // Attempt A hangs inside the plug-in's start for 20 s.
  rig.plugin->startDelay = Millis(20'000);
  rig.plugin->stagesOnStart = {};
  auto a = observe(rig.engine->connect(sampleWireGuardConfig()));
  rig.scheduler.advance(Millis(12'000));  // the caller's limit
  auto down = observe(rig.engine->disconnect());
  // Lets the disconnect finish while attempt A, now at 12,400 ms, is still inside its start call.
  rig.scheduler.advance(Millis(400));
  ASSERT_TRUE(down->done);

  // Applies to attempt B, which has to connect within 100 ms while A's earlier start is still
  // pending.
  rig.plugin->startDelay = Millis(0);
  rig.plugin->stagesOnStart = {QStringLiteral("connecting"), QStringLiteral("connected")};
  StatusRecorder rec(rig.engine->statusStream());
  auto b = observe(rig.engine->connect(sampleWireGuardConfig()));
  rig.scheduler.advance(Millis(100));
  ASSERT_TRUE(b->done);
  ASSERT_TRUE(b->get().isSuccess());
  // Taken once B is up, because the disconnect and B's own connect may stop the plug-in
  // legitimately.
  const int stopsBefore = rig.plugin->count(QStringLiteral("stop"));

  // The clock goes from 12,500 to 32,500 ms. A's start returns at 20,000 ms, and even a full 8 s
  // stage wait after that would end at 28,000 ms, so everything A could still do happens in this
  // step.
  rig.scheduler.advance(Millis(20'000));  // A's start returns, its waits expire
  ASSERT_TRUE(a->done);
  EXPECT_TRUE(a->get().isFailure());
  EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::connected);
  auto connectedAt = std::find(rec.statuses.begin(), rec.statuses.end(), TunnelStatus::connected);
  // The search begins at B's connected, so statuses from the time before it are not judged.
  EXPECT_EQ(std::find(connectedAt, rec.statuses.end(), TunnelStatus::failed), rec.statuses.end())
      << "no failed after B's connected";
  EXPECT_EQ(rig.plugin->count(QStringLiteral("stop")), stopsBefore) << "A did not stop B's tunnel";
}

TEST(WireGuardEngine, AbandonedAttemptInItsStageWait) {
  WireGuardRig rig;
  rig.plugin->stagesOnStart = {QStringLiteral("connecting")};
  // The stop reports no stage, so A's wait gets no disconnected report from the plug-in that could
  // end it.
  rig.plugin->stagesOnStop = {};
  auto a = observe(rig.engine->connect(sampleWireGuardConfig()));
  rig.scheduler.advance(Millis(3000));
  auto down = observe(rig.engine->disconnect());
  rig.scheduler.runPending();
  // This connected stage arrives about 3000 ms into A's 8 s wait. It belongs to B, and A must not
  // take it as its own success.
  rig.plugin->stagesOnStart = {QStringLiteral("connected")};
  auto b = observe(rig.engine->connect(sampleWireGuardConfig()));
  rig.scheduler.advance(Millis(100));
  ASSERT_TRUE(b->done && b->get().isSuccess());
  StatusRecorder rec(rig.engine->statusStream());
  // Moves the clock to 13,100 ms, past the end of A's wait at 8000 ms. A then fails towards its
  // own caller only: the shared status stays connected and no failed reaches the listener.
  rig.scheduler.advance(Millis(10'000));
  ASSERT_TRUE(a->done);
  EXPECT_TRUE(a->get().isFailure());
  EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::connected);
  EXPECT_EQ(std::count(rec.statuses.begin(), rec.statuses.end(), TunnelStatus::failed), 0);
}
