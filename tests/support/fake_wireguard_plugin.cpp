/*
 * Builds a fixed, fully filled tunnel configuration for tests that need WireGuard settings.
 */
#include "support/fake_wireguard_plugin.h"

namespace tarnek::testing {

TunnelConfig sampleWireGuardConfig() {
  TunnelConfig c;
  c.serverAddress = QStringLiteral("10.10.0.2");
  c.serverPort = 51820;
  c.serverPublicKey = QStringLiteral("HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=");
  c.privateKey = QStringLiteral("yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=");
  c.tunnelIp = QStringLiteral("10.77.0.2/32");
  // The surrounding spaces are part of the value, so code that uses it meets untrimmed input.
  c.dns = QStringLiteral(" 10.77.0.1 ");
  c.allowedIps = QStringLiteral("10.77.0.0/24");
  c.persistentKeepalive = 25;
  return c;
}

}  // namespace tarnek::testing
