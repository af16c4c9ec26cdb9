/*
 * Compares the AmneziaWG quick-config text, character by character, with what is expected for
 * several variations of one sample tunnel. Each case alters a fresh sample, and the builder's
 * output must match in values, order and blank lines. Further tests settle when a config counts as
 * having AmneziaWG parameters at all, and where the Windows config file goes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/tunnel/amneziawg_config.h"
#include "core/tunnel/wireguard_config.h"
#include "core/tunnel/engines/windows_awg_host_tools.h"
#include "support/awg_rig.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

// Ends before the DNS line, because that line and the parameters after it vary between cases.
const QString kInterface = QStringLiteral(
    "[Interface]\n"
    "PrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
    "Address = 10.77.0.2/32\n");
const QString kPeerKey = QStringLiteral("PublicKey = HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=\n");

struct Case {
  const char* name;
  std::function<void(TunnelConfig&)> change;
  QString expected;
};

// Lets GoogleTest show a failing case by its name instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AmneziaWgText : public ::testing::TestWithParam<Case> {};

TEST_P(AmneziaWgText, Golden) {
  TunnelConfig c = sampleAmneziaWgConfig();
  GetParam().change(c);
  // A case must leave at least one parameter set; with none, the builder returns the plain
  // WireGuard text, as ParamsPresence shows.
  EXPECT_TRUE(hasAmneziaWgParams(c));
  EXPECT_EQ(buildAmneziaWgQuickConfig(c), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AmneziaWgText,
    ::testing::Values(
        Case{"all nine values, in order, closing the interface section", [](TunnelConfig&) {},
             kInterface + QStringLiteral("DNS = 10.77.0.1\nJc = 4\nJmin = 40\nJmax = 70\nS1 = 0\nS2 = 0\n"
                                         "H1 = 1\nH2 = 2\nH3 = 3\nH4 = 4\n\n[Peer]\n") +
                 kPeerKey +
                 QStringLiteral("Endpoint = 10.10.0.2:51820\nAllowedIPs = 10.77.0.0/24, ::/0\nPersistentKeepalive = 25\n")},
        Case{"only jc", [](TunnelConfig& c) { c.obfuscation = ObfuscationConfig{.jc = 7}; },
             kInterface + QStringLiteral("DNS = 10.77.0.1\nJc = 7\n\n[Peer]\n") + kPeerKey +
                 QStringLiteral("Endpoint = 10.10.0.2:51820\nAllowedIPs = 10.77.0.0/24, ::/0\nPersistentKeepalive = 25\n")},
        Case{"zero counts as present; a full 32-bit header",
             [](TunnelConfig& c) { c.obfuscation = ObfuscationConfig{.s2 = 0, .h4 = 4294967295LL}; },
             kInterface + QStringLiteral("DNS = 10.77.0.1\nS2 = 0\nH4 = 4294967295\n\n[Peer]\n") + kPeerKey +
                 QStringLiteral("Endpoint = 10.10.0.2:51820\nAllowedIPs = 10.77.0.0/24, ::/0\nPersistentKeepalive = 25\n")},
        Case{"IPv6 endpoint bracketed, blank DNS falls back, ::/0 appended",
             [](TunnelConfig& c) {
               c.obfuscation = ObfuscationConfig{.h1 = 5};
               // The colons in an IPv6 address would run into the port, hence the expected
               // [fd00::2]:51820.
               c.serverAddress = QStringLiteral("fd00::2");
               c.dns = QStringLiteral("  ");
               c.allowedIps.clear();
             },
             kInterface + QStringLiteral("DNS = 1.1.1.1\nH1 = 5\n\n[Peer]\n") + kPeerKey +
                 QStringLiteral("Endpoint = [fd00::2]:51820\nAllowedIPs = 0.0.0.0/0, ::/0\nPersistentKeepalive = 25\n")},
        Case{"a range list that holds ::/0 is kept as it is",
             [](TunnelConfig& c) {
               c.obfuscation = ObfuscationConfig{.jmin = 1};
               // The outer spaces are trimmed, and ::/0 is not added a second time.
               c.allowedIps = QStringLiteral(" 0.0.0.0/0, ::/0 ");
             },
             kInterface + QStringLiteral("DNS = 10.77.0.1\nJmin = 1\n\n[Peer]\n") + kPeerKey +
                 QStringLiteral("Endpoint = 10.10.0.2:51820\nAllowedIPs = 0.0.0.0/0, ::/0\nPersistentKeepalive = 25\n")}));

TEST(AmneziaWgText, ParamsPresence) {
  TunnelConfig c = sampleWireGuardConfig();
  EXPECT_FALSE(hasAmneziaWgParams(c)) << "no obfuscation";
  c.obfuscation = ObfuscationConfig{};
  EXPECT_FALSE(hasAmneziaWgParams(c)) << "all nine empty";
  EXPECT_EQ(buildAmneziaWgQuickConfig(c), buildWgQuickConfig(c));
  // Presence is what counts, not the value: a single field set to 0 is enough.
  c.obfuscation->h3 = 0;
  EXPECT_TRUE(hasAmneziaWgParams(c));
}

TEST(AmneziaWgText, WindowsFilePath) {
  EXPECT_EQ(amneziaWgConfigFile(QStringLiteral("D:\\Data")), QStringLiteral("D:\\Data\\TarnekVPN\\tarnekawg.conf"));
  // A missing data folder and a blank one both fall back to C:\ProgramData.
  EXPECT_EQ(amneziaWgConfigFile(std::nullopt), QStringLiteral("C:\\ProgramData\\TarnekVPN\\tarnekawg.conf"));
  EXPECT_EQ(amneziaWgConfigFile(QStringLiteral(" ")), QStringLiteral("C:\\ProgramData\\TarnekVPN\\tarnekawg.conf"));
  EXPECT_EQ(amneziaWgConfigFolder(QStringLiteral("D:\\Data")), QStringLiteral("D:\\Data\\TarnekVPN"));
}

}  // namespace
