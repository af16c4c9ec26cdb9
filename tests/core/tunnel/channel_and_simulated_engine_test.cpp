/*
 * Runs the Xray engine against a scripted channel and the simulated engine against a scripted
 * random draw, both on a clock advanced by hand. Each engine first goes through the shared
 * contract by way of a harness, then through tests of its own arguments, error codes, timing and
 * counters. The channel's answers and the draw are read when the engine asks for them, so a test
 * can change them between steps. Answers for the statistics poll are queued once the connect has
 * completed.
 */
#include <gtest/gtest.h>

#include <deque>

#include "core/async/manual_scheduler.h"
#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "core/tunnel/engines/xray_tunnel_engine.h"
#include "support/engine_contract.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

// The start answer stays in place for repeated connects, while statistics answers are used up one
// by one; an empty queue gives a success without a value. The two raise flags differ: a start
// gives back a failed result, whereas a stop throws.
class FakeXrayChannel final : public NativeXrayChannel {
 public:
  QCoro::Task<Result<std::optional<json::Json>>> invoke(QString method, json::Json arguments) override {
    // Recorded before the answer is chosen, so calls that fail or throw are counted too.
    calls.emplace_back(method, arguments);
    if (method == QLatin1String("startXray")) {
      if (startRaises) co_return fail(QStringLiteral("CHANNEL"), QStringLiteral("missing plug-in"));
      std::optional<json::Json> copy = startAnswer;
      co_return Success{copy};
    }
    if (method == QLatin1String("stopXray") && stopRaises) throw std::runtime_error("stop");
    if (method == QLatin1String("getXrayStats") && !statsAnswers.empty()) {
      auto next = statsAnswers.front();
      statsAnswers.pop_front();
      co_return Success{next};
    }
    co_return Success{std::optional<json::Json>{}};
  }
  std::vector<std::pair<QString, json::Json>> calls;
  std::optional<json::Json> startAnswer = json::Json(true);
  bool startRaises = false;
  bool stopRaises = false;
  std::deque<std::optional<json::Json>> statsAnswers;
};

// The blanks around dns are there on purpose: a test checks that they reach the channel untouched.
TunnelConfig xrayConfig() {
  TunnelConfig c;
  c.serverAddress = QStringLiteral("10.0.0.9");
  c.serverPort = 443;
  c.dns = QStringLiteral(" 10.0.0.53 ");
  c.xray = XrayTunnelConfig{QStringLiteral("uuid-1"), QStringLiteral("/ws"), QStringLiteral("sni.example")};
  return c;
}

class XrayHarness final : public EngineContractHarness {
 public:
  // The channel and the scheduler are declared further down but are built before this body runs,
  // so they can be handed over here.
  XrayHarness() {
    XrayTunnelEngine::Options o;
    o.scheduler = &sched;
    // Gives back its inputs as plain fields, so a test can see which config value went into which
    // argument.
    o.buildClientConfig = [](QString host, int port, QString sni, QString, QString path) {
      return json::Json{{"host", json::fromQString(host)}, {"port", port}, {"sni", json::fromQString(sni)},
                        {"path", json::fromQString(path)}};
    };
    engine_ = std::make_shared<XrayTunnelEngine>(channel, o);
  }
  std::shared_ptr<TunnelEngine> engine() override { return engine_; }
  ManualScheduler& scheduler() override { return sched; }
  TunnelConfig config() override { return xrayConfig(); }
  void arrangeConnectSucceeds() override { channel->startAnswer = json::Json(true); }
  void arrangeConnectFails() override { channel->startAnswer = json::Json(false); }
  void arrangeConnectThrows() override { channel->startRaises = true; }
  void arrangeDisconnectThrows() override { channel->stopRaises = true; }
  ManualScheduler sched;
  std::shared_ptr<FakeXrayChannel> channel = std::make_shared<FakeXrayChannel>();
  std::shared_ptr<XrayTunnelEngine> engine_;
};

// Success or failure is steered by the draw alone: below 0.05 the connect fails.
class MockHarness final : public EngineContractHarness {
 public:
  std::shared_ptr<TunnelEngine> engine() override { return engine_; }
  ManualScheduler& scheduler() override { return sched; }
  TunnelConfig config() override { return {}; }
  void arrangeConnectSucceeds() override { draw = 0.5; }
  void arrangeConnectFails() override { draw = 0.01; }
  void arrangeConnectThrows() override { draw = 0.0; }  // nothing in it can throw: the lowest draw fails
  void arrangeDisconnectThrows() override {}
  ManualScheduler sched;
  double draw = 0.5;
  // The draw is read through the harness at each request, so changing it later takes effect. The
  // scheduler is declared first because the engine is built with it and has to be destroyed before
  // it.
  std::shared_ptr<MockTunnelEngine> engine_ = std::make_shared<MockTunnelEngine>(sched, [this] { return draw; });
};

}  // namespace

TARNEK_ENGINE_CONTRACT(XrayTunnelEngine, [] { return std::make_unique<XrayHarness>(); })
TARNEK_ENGINE_CONTRACT(MockTunnelEngine, [] { return std::make_unique<MockHarness>(); })

TEST(XrayTunnelEngine, StartArgumentsAndFailureCodes) {
  XrayHarness h;
  auto ok = observe(h.engine_->connect(xrayConfig()));
  ASSERT_TRUE(ok->done && ok->get().isSuccess());
  const auto& [method, args] = h.channel->calls.front();
  EXPECT_EQ(method, QStringLiteral("startXray"));
  // The port does not come from the config, which has none; it is the engine's default.
  EXPECT_EQ(args["socksPort"], 10808);
  EXPECT_EQ(args["dns"], " 10.0.0.53 ") << "dns passed unchanged";
  EXPECT_EQ(args["serverPort"], 443);
  // The client config travels as JSON text inside the arguments, so it is parsed again before
  // looking at a field.
  EXPECT_EQ(json::parse(args["config"].get<std::string>())->at("sni"), "sni.example");

  // Only a plain true counts as started: no value, false and the text "yes" share one code. An
  // error from the channel gets a code of its own, and so does a config without its Xray part.
  const std::vector<std::pair<std::function<void(XrayHarness&, TunnelConfig&)>, const char*>> table = {
      {[](XrayHarness&, TunnelConfig& c) { c.xray.reset(); }, "XRAY_CONFIG_MISSING"},
      {[](XrayHarness& x, TunnelConfig&) { x.channel->startAnswer.reset(); }, "XRAY_START_FAILED"},
      {[](XrayHarness& x, TunnelConfig&) { x.channel->startAnswer = json::Json(false); }, "XRAY_START_FAILED"},
      {[](XrayHarness& x, TunnelConfig&) { x.channel->startAnswer = json::Json("yes"); }, "XRAY_START_FAILED"},
      {[](XrayHarness& x, TunnelConfig&) { x.channel->startRaises = true; }, "XRAY_ERROR"},
  };
  for (const auto& [arrange, code] : table) {
    XrayHarness x;
    TunnelConfig c = xrayConfig();
    arrange(x, c);
    auto probe = observe(x.engine_->connect(c));
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().error().code(), QString::fromLatin1(code));
    EXPECT_EQ(x.engine_->currentStatus(), TunnelStatus::failed);
  }
  // The default channel answers unavailable.
  XrayTunnelEngine unavailable(nullptr, XrayTunnelEngine::Options{});
  auto probe = observe(unavailable.connect(xrayConfig()));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_ERROR"));
}

TEST(XrayTunnelEngine, StatisticsPoll) {
  XrayHarness h;
  std::vector<ByteStats> seen;
  auto sub = h.engine_->statsStream().subscribe([&](const ByteStats& s) { seen.push_back(s); });
  auto ok = observe(h.engine_->connect(xrayConfig()));
  // Four answers are queued and two readings come out. The missing answer publishes nothing,
  // absent fields count as 0, and the fractional 1.5 voids its whole reading. The uptime is given
  // in seconds, so 7 becomes 7000 ms.
  h.channel->statsAnswers = {json::Json{{"bytesIn", 10}, {"bytesOut", 4}, {"uptimeSeconds", 7}},
                             std::nullopt,
                             json::Json{{"bytesIn", 20}},
                             json::Json{{"bytesIn", 1.5}, {"bytesOut", 1}, {"uptimeSeconds", 1}}};
  h.sched.advance(Millis(8000));
  EXPECT_EQ(seen, (std::vector<ByteStats>{{10, 4, Millis(7000)}, {20, 0, Millis(0)}}));
  auto down = observe(h.engine_->disconnect());
  ASSERT_TRUE(down->done);
  EXPECT_EQ(h.engine_->currentStatus(), TunnelStatus::disconnected);
  // Taken after the disconnect, whose own stop call is therefore already included.
  const auto calls = h.channel->calls.size();
  h.sched.advance(Millis(8000));
  EXPECT_EQ(h.channel->calls.size(), calls) << "poll stopped";
}

TEST(MockTunnelEngine, DelaysFailureRateAndCounters) {
  for (auto [protocol, delay] : {std::pair{VpnProtocol::wireguard, 800}, std::pair{VpnProtocol::amneziaWg, 1500},
                                 std::pair{VpnProtocol::websocket, 2500}}) {
    MockHarness h;
    // The protocol is set before the connect because it decides how long that connect takes.
    auto set = observe(h.engine_->setProtocol(protocol));
    auto probe = observe(h.engine_->connect({}));
    h.sched.advance(Millis(delay - 1));
    EXPECT_FALSE(probe->done);
    h.sched.advance(Millis(1));
    ASSERT_TRUE(probe->done);
    EXPECT_TRUE(probe->get().isSuccess());
  }
  // Brackets the 5 % limit: 0.0499 still fails, and 0.05 itself succeeds. With no protocol set,
  // the connect takes 800 ms.
  for (auto [draw, fails] : {std::pair{0.0, true}, std::pair{0.0499, true}, std::pair{0.05, false}}) {
    MockHarness h;
    h.draw = draw;
    auto probe = observe(h.engine_->connect({}));
    h.sched.advance(Millis(800));
    EXPECT_EQ(probe->get().isFailure(), fails) << draw;
  }
  MockHarness h;
  std::vector<ByteStats> seen;
  auto sub = h.engine_->statsStream().subscribe([&](const ByteStats& s) { seen.push_back(s); });
  auto probe = observe(h.engine_->connect({}));
  h.sched.advance(Millis(800));
  // Changed only after the connect, which uses the same draw and would fail on 0.0. The lowest
  // draw then gives the smallest step, 1,000,000 bytes in and 100,000 out.
  h.draw = 0.0;
  h.sched.advance(Millis(1000));
  h.draw = 0.9999999;
  h.sched.advance(Millis(1000));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (ByteStats{1'000'000, 100'000, Millis(1000)}));
  // Counters add up. A draw just under 1 gives 1,000,000 + 0.9999999 * 5,000,000, cut to 5,999,999
  // in, and 100,000 + 0.9999999 * 1,000,000, cut to 1,099,999 out.
  EXPECT_EQ(seen[1], (ByteStats{1'000'000 + 5'999'999, 100'000 + 1'099'999, Millis(2000)}));
}
