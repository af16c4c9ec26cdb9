/*
 * Checks what the connect call offers once the service runs on the Xray lab's seed. The fixture
 * replaces the service's state, signs in and registers a device; each offer then goes through the
 * real repository and client to the service.
 */
#include "core/platform/x25519.h"
#include "dev_service/dev_state.h"
#include "dev_service/lab_seed.h"
#include "features/connection/data/connection_repository_impl.h"
#include "integration/stand_in_fixture.h"

namespace tarnek::testing {
namespace {

QString freshKey() { return generateX25519KeyPair().value().publicKeyBase64(); }

// The stand-in seeded with the Xray lab's server: the websocket offer carries the id the lab's
// peer knows, every time.
class XrayLabSeedStandInTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    // Must precede the sign-in and the device: tokens are minted by this state and the device is
    // added to it. An unreadable seed file counts as an empty object.
    service.state() = dev::DevState::fromSeed(
        dev::xrayLabSeed(dev::DevState::readSeedFile(dev::DevService::defaultSeedFile()).value_or(json::Json::object())));
    signInAs("usr_demo");
    store.entries["tarnek_wg_session_private_key"] = "session-private";
    deviceId = *json::text(service.state().addDevice("usr_demo", "Este PC", "Windows", freshKey()), "id");
    repo = std::make_unique<ConnectionRepositoryImpl>(*api, keys);
  }

  Result<MultiProfileConnectResponse> offer() {
    return tarnek::testing::waitFor(repo->connectMultiProfile(SessionRequest{deviceId, freshKey(), {}, {}}));
  }

  PlatformSecureKeyStorage keys{store};
  QString deviceId;
  std::unique_ptr<ConnectionRepositoryImpl> repo;
};

TEST_F(XrayLabSeedStandInTest, OffersOnlyTheLabServersWebsocketWithItsFixedVlessId) {
  // Each round sends a newly made public key, so an id that changed with the key or the request
  // would show up in the second.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto r = offer();
    ASSERT_TRUE(r.isSuccess()) << r.error().toString().toStdString();
    ASSERT_EQ(r.value().profiles.size(), 1);
    const auto& p = r.value().profiles[0];
    EXPECT_EQ(p.vpnProtocol(), VpnProtocol::websocket);
    EXPECT_EQ(p.host(), "10.202.0.2");
    EXPECT_EQ(p.port().value(), 443);
    ASSERT_TRUE(p.xrayConfig.has_value());
    EXPECT_EQ(p.xrayConfig->uuid, dev::kXrayLabVlessId);
    EXPECT_EQ(p.xrayConfig->sni, "vpn.test");
  }
}

}  // namespace
}  // namespace tarnek::testing
