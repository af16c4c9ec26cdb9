/*
 * Drives the real repository over the fixture's service and checks both ends of each call: the
 * request the service recorded and the value the repository decoded from the answer. Set-up signs
 * in the demo user and registers one device, and the tests then wait for each repository call to
 * finish before making the next. They also edit the service's state directly, to add devices, end
 * connections or force a status code. That state carries over between the steps of a test, so a
 * status answer depends on the connects and disconnects before it.
 */
#include "core/platform/x25519.h"
#include "features/connection/data/connection_repository_impl.h"
#include "integration/stand_in_fixture.h"

namespace tarnek::testing {
namespace {

// The private half is dropped, as these tests open no tunnel and need only a well-formed public
// key that differs on each call.
QString freshKey() { return generateX25519KeyPair().value().publicKeyBase64(); }

// The connection repository against the stand-in's sessions, slots and status.
class ConnectionRepositoryStandInTest : public StandInTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the lines below already use the fixture's service, store
    // and api.
    StandInTest::SetUp();
    signInAs("usr_demo");
    // Plain text rather than a real key, and unrelated to sessionKey: it only has to come back
    // unchanged as tunnelConfig.privateKey.
    store.entries["tarnek_wg_session_private_key"] = "session-private";
    deviceId = addDevice("Este PC");
    repo = std::make_unique<ConnectionRepositoryImpl>(*api, keys);
  }

  // Writes straight into the service's state, so no request is recorded for it. Each device gets
  // its own registered key, distinct from the session key that connects send.
  QString addDevice(const QString& name) {
    return *json::text(service.state().addDevice("usr_demo", name, "Windows", freshKey()), "id");
  }

  // Every device in a test sends the same session key. An omitted country or server stays nullopt,
  // which is different from an empty string.
  SessionRequest request(const QString& device, std::optional<QString> country = {}, std::optional<QString> server = {}) {
    return SessionRequest{device, sessionKey, std::move(country), std::move(server)};
  }

  Result<ConnectionStatus> status(std::optional<QString> device) {
    return tarnek::testing::waitFor(repo->getStatus(std::move(device)));
  }

  // Declared before repo, which is built on it, so it is destroyed after repo.
  PlatformSecureKeyStorage keys{store};
  QString deviceId;
  QString sessionKey = freshKey();
  std::unique_ptr<ConnectionRepositoryImpl> repo;
};

TEST_F(ConnectionRepositoryStandInTest, SessionBodiesKeepMemberOrderAndLeaveOutAbsentPreferences) {
  // Stops after the closing quote of the key, with the object still open. Each row's tail
  // therefore begins with a comma and supplies the final brace.
  const QByteArray head = R"({"device_id":")" + deviceId.toUtf8() + R"(","public_key":")" + sessionKey.toUtf8() + R"(")";
  // The last row sets preferences that disagree: country US with server jp-tyo-1 yields JP, so a
  // named server outranks a country. With neither set, the service picks a US server.
  const struct {
    std::optional<QString> country, server;
    QByteArray body;
    const char* chosenCountry;
  } cases[] = {
      {std::nullopt, std::nullopt, head + R"(,"connection_profile":"auto"})", "US"},
      {QStringLiteral("DE"), std::nullopt, head + R"(,"preferred_country":"DE","connection_profile":"auto"})", "DE"},
      {std::nullopt, QStringLiteral("es-mad-1"), head + R"(,"preferred_server_id":"es-mad-1","connection_profile":"auto"})", "ES"},
      {QStringLiteral("US"), QStringLiteral("jp-tyo-1"),
       head + R"(,"preferred_country":"US","preferred_server_id":"jp-tyo-1","connection_profile":"auto"})", "JP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    // Both paths are called once per row, so without this the bodies of earlier rows would still
    // be on record.
    service.clearRequests();
    auto single = tarnek::testing::waitFor(repo->connect(request(deviceId, c.country, c.server)));
    ASSERT_TRUE(single.isSuccess()) << single.error().toString().toStdString();
    EXPECT_EQ(single.value().country, c.chosenCountry);
    EXPECT_EQ(onlyBody("POST", "/connect"), c.body);
    auto multi = tarnek::testing::waitFor(repo->connectMultiProfile(request(deviceId, c.country, c.server)));
    ASSERT_TRUE(multi.isSuccess()) << multi.error().toString().toStdString();
    EXPECT_EQ(multi.value().serverCountry, c.chosenCountry);
    EXPECT_EQ(onlyBody("POST", "/connect/multi-profile"), c.body);
  }
}

TEST_F(ConnectionRepositoryStandInTest, SingleConfigurationThenStatusThenDisconnect) {
  auto config = tarnek::testing::waitFor(repo->connect(request(deviceId)));
  ASSERT_TRUE(config.isSuccess()) << config.error().toString().toStdString();
  const auto& c = config.value();
  // The least loaded online server: Miami (maintenance) and London (offline) are passed over.
  EXPECT_EQ(c.name, "New York 1");
  EXPECT_EQ(c.tunnelConfig.serverAddress, "127.0.0.1");
  EXPECT_EQ(c.tunnelConfig.serverPort, 51820);
  // This value comes from the local secure store, not from the service, which is only ever sent a
  // public key.
  EXPECT_EQ(c.tunnelConfig.privateKey, "session-private");
  EXPECT_TRUE(c.tunnelConfig.tunnelIp.endsWith("/32"));
  EXPECT_EQ(c.tunnelIp + "/32", c.tunnelConfig.tunnelIp);
  EXPECT_EQ(c.fallbackChain, QStringList({"wireguard", "amneziawg", "websocket"}));

  auto live = status(deviceId);
  ASSERT_TRUE(live.isSuccess()) << live.error().toString().toStdString();
  EXPECT_TRUE(live.value().connected);

  // The connection id is the first argument here, while the body sent puts device_id first.
  ASSERT_TRUE(tarnek::testing::waitFor(repo->disconnect(c.connectionId, deviceId)).isSuccess());
  EXPECT_EQ(onlyBody("POST", "/disconnect"),
            QByteArray(R"({"device_id":")") + deviceId.toUtf8() + R"(","connection_id":")" + c.connectionId.toUtf8() + R"("})");
  // An ended connection is still a successful answer: the end is reported in connected and
  // disconnectReason, not as an error.
  auto ended = status(deviceId);
  ASSERT_TRUE(ended.isSuccess());
  EXPECT_FALSE(ended.value().connected);
  EXPECT_EQ(ended.value().disconnectReason, "client_disconnect");
  // A repeated notice still succeeds.
  EXPECT_TRUE(tarnek::testing::waitFor(repo->disconnect(c.connectionId, deviceId)).isSuccess());
}

TEST_F(ConnectionRepositoryStandInTest, MultiProfileOffersEveryTransportAndFreesASlot) {
  // The demo plan has two slots: the third device ends the longest-connected one.
  const QString second = addDevice("Teléfono");
  const QString third = addDevice("Tableta");
  // The order matters: deviceId connects first, which makes it the longest connected when the
  // third device needs a slot.
  for (const QString& d : {deviceId, second}) {
    auto offer = tarnek::testing::waitFor(repo->connectMultiProfile(request(d, QStringLiteral("DE"))));
    ASSERT_TRUE(offer.isSuccess());
    EXPECT_TRUE(offer.value().displacedDevices.isEmpty());
  }
  auto offer = tarnek::testing::waitFor(repo->connectMultiProfile(request(third, QStringLiteral("DE"))));
  ASSERT_TRUE(offer.isSuccess()) << offer.error().toString().toStdString();
  const auto& r = offer.value();
  // Displaced devices are reported by display name, not by id.
  EXPECT_EQ(r.displacedDevices, QStringList{"Este PC"});
  EXPECT_EQ(r.serverName, "Frankfurt 1");
  EXPECT_EQ(r.healthCheck, (HealthCheckConfig{30, 5, 3}));
  // Must stop the test on a mismatch, because the loop below indexes three profiles.
  ASSERT_EQ(r.profiles.size(), 3);
  const std::vector<std::pair<VpnProtocol, int>> expected = {
      {VpnProtocol::wireguard, 51820}, {VpnProtocol::amneziaWg, 51821}, {VpnProtocol::websocket, 443}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Priorities count from 1 in list order, so index 0 has priority 1.
    EXPECT_EQ(r.profiles[i].priority, i + 1);
    EXPECT_EQ(r.profiles[i].vpnProtocol(), expected[i].first);
    EXPECT_EQ(r.profiles[i].host(), "198.51.100.11");
    EXPECT_EQ(r.profiles[i].port().value(), expected[i].second);
  }
  // Index 1 is the amneziaWg profile and index 2 the websocket one, as checked in the loop; each
  // carries its own extra settings.
  EXPECT_TRUE(r.profiles[1].obfuscation.has_value());
  EXPECT_TRUE(r.profiles[2].xrayConfig.has_value());

  // The displaced device learns of its loss by asking for its status, while the other two keep
  // their slots.
  auto displaced = status(deviceId);
  ASSERT_TRUE(displaced.isSuccess());
  EXPECT_FALSE(displaced.value().connected);
  EXPECT_EQ(displaced.value().disconnectReason, "replaced_by_own_device");
  EXPECT_TRUE(status(second).value().connected);
  EXPECT_TRUE(status(third).value().connected);
}

TEST_F(ConnectionRepositoryStandInTest, StatusQueryAndItsSteeredOutcomes) {
  // No device id: no query string at all; the answer is about the user's latest connection.
  auto none = status(std::nullopt);
  ASSERT_TRUE(none.isSuccess());
  EXPECT_FALSE(none.value().connected);
  const dev::DevRequest plain = service.requestsTo("GET", "/connection/status").back();
  EXPECT_FALSE(plain.hasQuery);

  // An id with reserved characters arrives intact.
  json::Json odd = service.state().addDevice("usr_demo", "Raro", "Windows", freshKey());
  const QString oddId = QStringLiteral("dev a+b&c=/");
  // The service assigns ids itself, so the record is found by its original id, still held in the
  // copy odd, and then renamed in place.
  for (auto& d : service.state().devices()) {
    if (json::text(d, "id") == json::text(odd, "id")) d["id"] = oddId.toStdString();
  }
  ASSERT_TRUE(tarnek::testing::waitFor(repo->connect(request(oddId))).isSuccess());
  auto encoded = status(oddId);
  ASSERT_TRUE(encoded.isSuccess()) << encoded.error().toString().toStdString();
  EXPECT_TRUE(encoded.value().connected);
  // The raw query shows the escaping: space becomes %20, + becomes %2B, & becomes %26, = becomes
  // %3D and / becomes %2F. An unescaped & would end the value early.
  EXPECT_EQ(service.requestsTo("GET", "/connection/status").back().rawQuery, "device_id=dev%20a%2Bb%26c%3D%2F");

  // Each row sets either an HTTP status to force or a reason to end the connection with, never
  // both.
  const struct {
    std::optional<int> httpStatus;
    std::optional<QString> endReason;
    const char* code;  // nullptr: a readable status
    bool connected;
  } cases[] = {
      {401, std::nullopt, "UNAUTHORIZED", false},
      {403, std::nullopt, "FORBIDDEN", false},
      {404, std::nullopt, "NOT_FOUND", false},
      {std::nullopt, QStringLiteral("idle"), nullptr, false},
      {std::nullopt, QStringLiteral("replaced_by_own_device"), nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code ? c.code : c.endReason->toStdString().c_str());
    // Reconnects for each row, since an earlier row may have ended the connection; the state seen
    // below is then this row's doing.
    ASSERT_TRUE(tarnek::testing::waitFor(repo->connect(request(deviceId))).isSuccess());
    service.state().setStatusFailure(deviceId, c.httpStatus);
    if (c.endReason) service.state().endConnection(deviceId, *c.endReason);
    auto result = status(deviceId);
    // Lifted before the assertions, which can return early, so the forced status covers just the
    // one call.
    service.state().setStatusFailure(deviceId, std::nullopt);
    if (c.code) {
      ASSERT_TRUE(result.isFailure());
      EXPECT_EQ(result.error().code(), c.code);
    } else {
      ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
      EXPECT_EQ(result.value().connected, c.connected);
      // The reason must come through word for word, whether or not it names an error.
      EXPECT_EQ(result.value().disconnectReason, c.endReason);
    }
  }
  // The 401 row runs first, so the later rows also depend on the user still being signed in.
  EXPECT_TRUE(store.entries.contains("access_token")) << "the refreshed session survives a steered 401";
}

TEST_F(ConnectionRepositoryStandInTest, FailuresArePassedOnOrMappedToInternalError) {
  const QString unknown = QStringLiteral("dev_unknown");
  // The service's own error code reaches the caller unchanged from all three calls.
  auto connect = tarnek::testing::waitFor(repo->connect(request(unknown)));
  ASSERT_TRUE(connect.isFailure());
  EXPECT_EQ(connect.error().code(), "DEVICE_NOT_FOUND");
  auto multi = tarnek::testing::waitFor(repo->connectMultiProfile(request(unknown)));
  ASSERT_TRUE(multi.isFailure());
  EXPECT_EQ(multi.error().code(), "DEVICE_NOT_FOUND");
  auto poll = status(unknown);
  ASSERT_TRUE(poll.isFailure());
  EXPECT_EQ(poll.error().code(), "DEVICE_NOT_FOUND");

  // Another user's device is unknown to this one.
  const QString foreign = *json::text(service.state().addDevice("usr_seller", "Ajeno", "Windows", freshKey()), "id");
  EXPECT_EQ(status(foreign).error().code(), "DEVICE_NOT_FOUND");

  // A reply whose server port is text: INTERNAL_ERROR, no exception.
  auto reply = json::parse(std::string_view(R"({"server":{"name":"X","country":"US","ip":"127.0.0.1","port":"51820","public_key":"k"},
      "client":{"tunnel_ip":"10.8.0.2/32","dns":"10.8.0.1","allowed_ips":"0.0.0.0/0"},"connection_id":"c1"})"));
  // The scripted answer is a success at HTTP level; only decoding fails, because port is the
  // string "51820" instead of a number.
  service.script("POST", "/connect", dev::DevResponse::data(*reply));
  auto unreadable = tarnek::testing::waitFor(repo->connect(request(deviceId)));
  ASSERT_TRUE(unreadable.isFailure());
  EXPECT_EQ(unreadable.error().code(), "INTERNAL_ERROR");
}

}  // namespace
}  // namespace tarnek::testing
