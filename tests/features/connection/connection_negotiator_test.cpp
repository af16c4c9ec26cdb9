/*
 * Checks how protocol names become an ordered chain of timed steps, and how a negotiation walks
 * through it. The protocol that last worked is tried first, then the chain, and a success in the
 * chain is stored for next time. One fake engine serves all the protocols, so its scripted results
 * are used up in the order of the tries, and the number of connects shows how far a negotiation
 * went.
 */
#include <gtest/gtest.h>

#include "core/async/manual_scheduler.h"
#include "features/connection/domain/connection_negotiator.h"
#include "support/fake_tunnel_engine.h"
#include "support/memory_kv_box.h"
#include "support/task_probe.h"

using namespace tarnek;
namespace tt = tarnek::testing;
using B = tt::FakeTunnelEngine::Behaviour;

// No names and an empty list both give the default chain. Otherwise the order given is kept,
// letter case is ignored, unknown names are skipped and two names for one protocol give two steps.
// A list with nothing but unknown names gives an empty chain, not the default one.
TEST(ConnectionNegotiatorChain, NamesBecomeDefaultSteps) {
  using P = VpnProtocol;
  const struct {
    std::optional<QStringList> names;
    std::vector<std::pair<P, int>> steps;
  } cases[] = {
      {std::nullopt, {{P::wireguard, 10000}, {P::amneziaWg, 10000}, {P::websocket, 15000}}},
      {QStringList{}, {{P::wireguard, 10000}, {P::amneziaWg, 10000}, {P::websocket, 15000}}},
      {QStringList{"obfuscated_websocket", "standard", "xray"}, {{P::websocket, 15000}, {P::wireguard, 10000}}},
      {QStringList{"AmneziaWG", "obfuscated_amnezia"}, {{P::amneziaWg, 10000}, {P::amneziaWg, 10000}}},
      {QStringList{"xray"}, {}},
  };
  for (const auto& c : cases) {
    const auto chain = ConnectionNegotiator::buildChain(c.names);
    ASSERT_EQ(chain.size(), static_cast<qsizetype>(c.steps.size()));
    for (qsizetype i = 0; i < chain.size(); ++i) {
      EXPECT_EQ(chain[i].protocol, c.steps[i].first);
      EXPECT_EQ(chain[i].timeout.count(), c.steps[i].second);
    }
  }
}

namespace {
// The order of the members matters: the negotiator uses the engine, the cache and the scheduler,
// so they are built before it. The subscription comes last, so it is destroyed before the list its
// callback writes to.
struct LegacyFixture : ::testing::Test {
  ManualScheduler scheduler;
  tt::MemoryKeyValueBox config{"config_cache"}, profiles{"connection_profile_cache"};
  ConfigCache cache{config, profiles};
  std::shared_ptr<tt::FakeTunnelEngine> engine = std::make_shared<tt::FakeTunnelEngine>(scheduler);
  ConnectionNegotiator negotiator{engine, cache, scheduler};
  QStringList texts;
  Subscription sub = negotiator.negotiationMessages().subscribe([this](const QString& t) { texts << t; });
};
}  // namespace

TEST_F(LegacyFixture, LastProtocolFirstThenChainWithoutRepeatingIt) {
  tt::waitFor(cache.saveLastSuccessfulProtocol(VpnProtocol::amneziaWg));
  // The hang goes to the stored amneziaWg and ends at 8000 ms. Wireguard then fails, amneziaWg is
  // skipped because it was already tried, and websocket succeeds, which makes three connects.
  engine->script = {B::hang(), B::fail(), B::succeed()};
  auto probe = tt::observe(negotiator.negotiate(TunnelConfig{}));
  scheduler.advance(Millis(7999));
  EXPECT_EQ(engine->count("connect"), 1);
  scheduler.advance(Millis(1));
  EXPECT_EQ(engine->count("connect"), 3) << "the last protocol has 8 s, then the chain";
  ASSERT_TRUE(probe->done);
  ASSERT_TRUE(probe->get().isSuccess());
  EXPECT_EQ(probe->get().value(), VpnProtocol::websocket);
  EXPECT_EQ(texts, (QStringList{"Reconectando con protocolo anterior...", "Conectando...", "Probando método seguro..."}));
  EXPECT_EQ(cache.getPinnedProtocol(), std::nullopt);
  EXPECT_EQ(tt::waitFor(cache.getLastSuccessfulProtocol()), VpnProtocol::websocket) << "a chain step's success is stored";
}

TEST_F(LegacyFixture, PermissionErrorOfTheLastProtocolTryIsNotRemembered) {
  tt::waitFor(cache.saveLastSuccessfulProtocol(VpnProtocol::wireguard));
  engine->script = {B::fail("TUNNEL_PERMISSION_DENIED")};
  // Answers the tries left once the script has run out: one scripted failure for the stored
  // wireguard, then amneziaWg and websocket, three in all.
  engine->byDefault = B::fail();
  auto probe = tt::observe(negotiator.negotiate(TunnelConfig{}));
  scheduler.runPending();
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get().error().code(), "ALL_PROTOCOLS_FAILED");
  EXPECT_EQ(texts.last(), "No fue posible conectar.");
  EXPECT_EQ(engine->count("connect"), 3);

  texts.clear();
  // Nothing has connected, so wireguard is still the stored protocol and takes the first failure.
  // The permission error falls on websocket, a step of the chain.
  engine->script = {B::fail(), B::fail("TUNNEL_PERMISSION_DENIED")};
  auto again = tt::observe(negotiator.negotiate(TunnelConfig{}, QStringList{"websocket", "amneziawg"}));
  scheduler.runPending();
  EXPECT_EQ(again->get().error().code(), "TUNNEL_PERMISSION_DENIED") << "a chain step's permission error wins";
  EXPECT_FALSE(texts.contains("No fue posible conectar."));
}

TEST_F(LegacyFixture, UnknownChainTriesOnlyTheLastProtocolAndCancelStopsTheChain) {
  engine->byDefault = B::fail();
  // The chain is empty and no protocol is stored, so the negotiation fails without touching the
  // engine.
  auto none = tt::observe(negotiator.negotiate(TunnelConfig{}, QStringList{"xray"}));
  scheduler.runPending();
  EXPECT_EQ(none->get().error().code(), "ALL_PROTOCOLS_FAILED");
  EXPECT_EQ(engine->count("connect"), 0);

  bool cancelled = false;
  engine->byDefault = B::fail(QStringLiteral("TUNNEL_CONNECT_FAILED"), Millis(1000));
  auto stopped = tt::observe(negotiator.negotiate(TunnelConfig{}, std::nullopt, [&] { return cancelled; }));
  // Raised while the first try is still waiting out its 1000 ms. The 5 s that follow would be
  // enough for the whole default chain, so a single connect shows that the flag stopped it.
  cancelled = true;
  scheduler.advance(Millis(5000));
  ASSERT_TRUE(stopped->done);
  EXPECT_EQ(stopped->get().error().code(), kSupersededCode);
  EXPECT_EQ(engine->count("connect"), 1);
}
