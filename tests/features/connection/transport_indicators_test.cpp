/*
 * Checks how a connection profile becomes a short name, full name and colour, and how a list of
 * transports is shown with live health. The mapping is tested as a plain function. The view model
 * is attached to hand-made dependencies, fed samples through a broadcast, and read back through
 * its rows, badge and health dot. Samples describe the active transport, so the other rows carry
 * no health.
 */
#include <gtest/gtest.h>

#include "features/connection/presentation/transport_display.h"
#include "features/connection/presentation/transport_indicators_view_model.h"
#include "support/connection_harness.h"

using namespace tarnek;
using tarnek::testing::testProfile;

// Xray or TLS, given by the transport text or by the settings, is decided before the protocol
// name: an amneziawg profile with Xray settings resolves to XRAY, not AWG. Matching ignores case,
// and an unknown protocol falls back to WG.
TEST(TransportDisplay, ResolveRules) {
  auto wgWithTls = testProfile("wireguard", 1);
  // A default-constructed settings object is enough, because its presence decides and not its
  // contents.
  wgWithTls.tlsConfig = TlsTransportConfig{};
  auto awgWithXray = testProfile("amneziawg", 1);
  awgWithXray.xrayConfig = XrayTransportConfig{};
  struct Case {
    const char* name;
    ConnectionProfile profile;
    TransportDisplay display;
  } cases[] = {
      {"upper-case XRAY", testProfile("wireguard", 1, "XRAY"), {"XRAY", "Xray (CDN-fronted tunnel)", "#E53935"}},
      {"xray settings", awgWithXray, {"XRAY", "Xray (CDN-fronted tunnel)", "#E53935"}},
      {"tls transport", testProfile("websocket", 1, "Tls"), {"TLS", "TLS Tunnel", "#FF9800"}},
      {"WireGuard with TLS settings", wgWithTls, {"TLS", "TLS Tunnel", "#FF9800"}},
      {"amneziawg", testProfile("AmneziaWG", 1), {"AWG", "AmneziaWG (obfuscated)", "#1A73E8"}},
      {"obfuscated_amnezia", testProfile("obfuscated_amnezia", 1, "udp"), {"AWG", "AmneziaWG (obfuscated)", "#1A73E8"}},
      {"wireguard", testProfile("wireguard", 1, "udp"), {"WG", "WireGuard (direct)", "#00C853"}},
      {"anything else", testProfile("mystery", 1), {"WG", "WireGuard (direct)", "#00C853"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TransportDisplay::resolve(c.profile), c.display) << c.name;
    EXPECT_EQ(TransportDisplay::fullNameFor(c.profile), c.display.fullName);
    EXPECT_EQ(TransportDisplay::colorFor(c.profile), c.display.color);
  }
}

// Monitoring is on and an unhealthy sample arrives, yet nothing appears: health alone does not
// bring up the badge or the dot without an active transport.
TEST(TransportIndicators, EmptyWhileNothingWritesTheProviders) {
  Broadcast<TransportHealthStatus> health;
  TransportIndicatorsViewModel vm;
  vm.attach({.activeTransport = std::nullopt, .availableProfiles = {}, .health = &health, .isMonitoring = [] { return true; }});
  health.publish(TransportHealthStatus{.isHealthy = false, .latencyMs = 20});
  EXPECT_FALSE(vm.chainVisible());
  EXPECT_TRUE(vm.rows().isEmpty());
  EXPECT_FALSE(vm.badgeVisible());
  EXPECT_FALSE(vm.healthDotVisible());
}

TEST(TransportIndicators, ChainRowsAndHealth) {
  Broadcast<TransportHealthStatus> health;
  int monitoringReads = 0;
  const auto active = testProfile("amneziawg", 2, "udp", "198.51.100.7:443");
  TransportIndicatorsViewModel vm;
  // The profiles go in with priorities 3, 2, 1 and must come out as #1 to #3, which puts the
  // active one in the middle row.
  vm.attach({.activeTransport = active,
             .availableProfiles = {testProfile("websocket", 3, "tls"), active, testProfile("wireguard", 1, "udp")},
             .health = &health,
             .isMonitoring = [&] { ++monitoringReads; return true; }});
  ASSERT_TRUE(vm.chainVisible());
  EXPECT_EQ(vm.chainTitle(), "Transport Chain");
  EXPECT_EQ(vm.chainSubtitle(), "Active: AmneziaWG (obfuscated)");
  auto rows = vm.rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toMap()["priorityText"].toString(), "#1");
  EXPECT_EQ(rows[2].toMap()["priorityText"].toString(), "#3");
  const auto mid = rows[1].toMap();
  EXPECT_TRUE(mid["active"].toBool());
  EXPECT_EQ(mid["detail"].toString(), "UDP / 198.51.100.7:443");
  // Before the first sample the active row says it is waiting, while an inactive row has an empty
  // health value.
  EXPECT_EQ(mid["health"].toString(), "waiting");
  EXPECT_FALSE(rows[0].toMap()["active"].toBool());
  EXPECT_EQ(rows[0].toMap()["health"].toString(), "");

  EXPECT_TRUE(vm.badgeVisible());
  EXPECT_EQ(vm.badgeShortName(), "AWG");
  EXPECT_EQ(vm.badgeFullName(), "AmneziaWG (obfuscated)");
  // The dot is read twice but isMonitoring may be called only once, so the answer has to be kept
  // and not asked for again on each read.
  EXPECT_TRUE(vm.healthDotVisible());
  EXPECT_TRUE(vm.healthDotVisible());
  EXPECT_EQ(monitoringReads, 1);
  EXPECT_EQ(vm.healthDotColor(), "#1A73E8");  // healthy until a sample says otherwise

  // The latency colour changes at 50 and at 150 ms, so the rows sit on both sides: 49, 50, 149,
  // 150. Loss is shown only above zero and is rounded, 2.5 becoming 3%. The dot follows isHealthy
  // and not latency: 50 and 149 ms share a latency colour but have different dots.
  struct Case {
    TransportHealthStatus sample;
    bool latencyVisible;
    const char* latency;
    const char* latencyColour;
    bool lossVisible;
    const char* loss;
    const char* dot;
  } cases[] = {
      {{.isHealthy = true, .latencyMs = 0, .packetLossPercent = 0}, true, "0ms", "#43A047", false, "0%", "#1A73E8"},
      {{.isHealthy = true, .latencyMs = 49, .packetLossPercent = 2.5}, true, "49ms", "#43A047", true, "3%", "#1A73E8"},
      {{.isHealthy = true, .latencyMs = 50, .packetLossPercent = 0}, true, "50ms", "#FFB300", false, "0%", "#1A73E8"},
      {{.isHealthy = false, .latencyMs = 149, .packetLossPercent = 100}, true, "149ms", "#FFB300", true, "100%", "#E53935"},
      {{.isHealthy = false, .latencyMs = 150, .packetLossPercent = 0}, true, "150ms", "#E53935", false, "0%", "#E53935"},
      {{.isHealthy = false, .latencyMs = -1, .packetLossPercent = 0}, false, "-1ms", "#43A047", false, "0%", "#E53935"},
  };
  for (const auto& c : cases) {
    health.publish(c.sample);
    const auto row = vm.rows()[1].toMap();
    EXPECT_EQ(row["health"].toString(), "sample");
    EXPECT_EQ(row["latencyVisible"].toBool(), c.latencyVisible) << c.latency;
    EXPECT_EQ(row["latencyText"].toString(), c.latency);
    // A latency of -1 hides the figure, so its colour does not matter and is not compared.
    if (c.latencyVisible) {
      EXPECT_EQ(row["latencyColor"].toString(), c.latencyColour);
    }
    EXPECT_EQ(row["lossVisible"].toBool(), c.lossVisible) << c.latency;
    EXPECT_EQ(row["lossText"].toString(), c.loss);
    EXPECT_EQ(vm.healthDotColor(), c.dot);
    // A sample must not spill over into a row that is not active.
    EXPECT_FALSE(vm.rows()[0].toMap()["latencyVisible"].toBool());
  }
}

// attach() accepts a null health stream. The badge needs only an active transport, the dot also
// needs monitoring, and the chain stays hidden because there are no profiles to list.
TEST(TransportIndicators, HealthDotOnlyWhileMonitoring) {
  TransportIndicatorsViewModel vm;
  vm.attach({.activeTransport = testProfile("wireguard", 1), .availableProfiles = {}, .health = nullptr,
             .isMonitoring = [] { return false; }});
  EXPECT_TRUE(vm.badgeVisible());
  EXPECT_EQ(vm.badgeShortName(), "WG");
  EXPECT_FALSE(vm.healthDotVisible());
  EXPECT_FALSE(vm.chainVisible());
}
