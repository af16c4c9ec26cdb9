// Connection profiles from the service, through to the texts the engines write: the profile and
// session readers, `toTunnelConfig`, the WireGuard field checks, and the wg-quick, AmneziaWG and
// Xray writers. A configuration that passes the checks yields texts of exactly the expected
// lines, with no control character but the line feeds the writer puts there.

#include "core/json/json.h"
#include "core/tunnel/amneziawg_config.h"
#include "core/tunnel/wireguard_config.h"
#include "core/tunnel/xray_config.h"
#include "features/connection/data/connection_records.h"
#include "fuzz_support.h"

using namespace tarnek;
using json::Json;

namespace {

const QString kPrivateKey = QStringLiteral("YEocP0e2o1WT5GlvBvQzVF7EeR6z9aCk4ANISx6+ZYk=");

// Lines of a configuration text: every one ends with a line feed and holds no other control
// character.
qsizetype checkedLines(const QString& text) {
  FUZZ_CHECK(text.endsWith(u'\n'));
  qsizetype lines = 0;
  for (QChar c : text) {
    if (c == u'\n') {
      ++lines;
      continue;
    }
    FUZZ_CHECK(!hasControlCharacters(QString(c)));
  }
  return lines;
}

void writeConfigs(const TunnelConfig& config) {
  (void)config.redacted();
  (void)wireGuardEndpoint(config);
  if (validateWireGuardFields(config).isFailure()) return;
  FUZZ_CHECK(checkedLines(buildWgQuickConfig(config)) == 10);
  if (hasAmneziaWgParams(config)) {
    const auto& o = *config.obfuscation;
    const qsizetype extra = o.jc.has_value() + o.jmin.has_value() + o.jmax.has_value() + o.s1.has_value() +
                            o.s2.has_value() + o.h1.has_value() + o.h2.has_value() + o.h3.has_value() +
                            o.h4.has_value();
    FUZZ_CHECK(checkedLines(buildAmneziaWgQuickConfig(config)) == 10 + extra);
  }
  if (config.xray) {
    const Json xray = XrayConfigBuilder::buildClientConfig(config.serverAddress, config.serverPort, config.xray->sni,
                                                           config.xray->uuid, config.xray->path, {10809, 10085});
    const auto reread = json::parse(XrayConfigBuilder::fileText(xray));
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(json::parse(XrayConfigBuilder::compactText(xray)).has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::initQt();
  fuzz::Input in(data, size);
  const std::uint8_t selector = in.byte();
  const auto parsed = json::parse(in.restView());
  if (!parsed) return 0;

  if (selector % 2 == 0) {
    const auto profile = ConnectionProfile::fromJson(*parsed);
    if (profile.isFailure()) return 0;
    const ConnectionProfile& p = profile.value();
    (void)p.vpnProtocol();
    // A profile the client keeps reads back as the same profile.
    const auto again = ConnectionProfile::fromJson(p.toJson());
    FUZZ_CHECK(again.isSuccess());
    FUZZ_CHECK(again.value() == p);
    const auto tunnel = p.toTunnelConfig(kPrivateKey);
    if (tunnel.isFailure()) {
      FUZZ_CHECK(tunnel.error().code() == QStringLiteral("TUNNEL_CONFIG_INVALID"));
      return 0;
    }
    FUZZ_CHECK(tunnel.value().serverPort >= 1 && tunnel.value().serverPort <= 65535);
    writeConfigs(tunnel.value());
    return 0;
  }
  const auto session = ConnectionConfig::fromJson(*parsed, kPrivateKey);
  if (session.isSuccess()) writeConfigs(session.value().tunnelConfig);
  return 0;
}
