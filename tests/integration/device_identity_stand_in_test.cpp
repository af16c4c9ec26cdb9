/*
 * Exercises device registration and funnel reporting through the client's own HTTP layer against a
 * local service. Registration runs from the identity manager through registrar and repository to
 * the API client, and the keys and device id end up in the same in-memory store that holds the
 * session tokens. Clearing that store therefore signs the user out and forgets the device at once.
 * Tests compare three views of each step: the requests sent, the service's state and the stored
 * entries.
 */
#include <QCryptographicHash>

#include "app/di/app_container.h"
#include "core/platform/device_identity_manager.h"
#include "core/telemetry/embudo.h"
#include "features/devices/data/device_repository_impl.h"
#include "features/devices/domain/repository_device_registrar.h"
#include "integration/stand_in_fixture.h"

namespace tarnek::testing {
namespace {

// Must equal the public key of a device the service already holds; the refusals in the known-key
// test depend on it.
constexpr const char* kSeededLaptopKey = "8Vr/vGpuDke1XAFDd3IHoWQ0mLgzY/OGJsYbmLb0fJQ=";

// Device registration and funnel events through the client's real stack.
class DeviceIdentityStandInTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    // Built from the bottom up, since the registrar is given the repository and the repository is
    // given the client. The members are declared in the same order, so the registrar is destroyed
    // before what it was built on.
    poster = std::make_unique<ApiClientPoster>(*api);
    repository = std::make_unique<DeviceRepositoryImpl>(*api);
    registrar = std::make_unique<RepositoryDeviceRegistrar>(*repository);
  }

  // `knownFirst` leading pairs carry a public key the stand-in already knows.
  std::unique_ptr<DeviceIdentityManager> manager(int knownFirst = 0) {
    // Shared rather than captured by value, so that copies of the factory count down the same
    // number. With `knownFirst` 1, the first pair is known and later ones are fresh.
    auto remaining = std::make_shared<int>(knownFirst);
    KeyPairFactory pairs = [remaining]() -> Result<X25519KeyPair> {
      auto pair = generateX25519KeyPair();
      if (pair.isSuccess() && *remaining > 0) {
        --*remaining;
        // Only the public half is replaced, so the pair no longer belongs together. That doesn't
        // matter here because registration sends the public key alone.
        X25519KeyPair known = pair.value();
        known.publicKey = QByteArray::fromBase64(kSeededLaptopKey);
        return Success{known};
      }
      return pair;
    };
    return std::make_unique<DeviceIdentityManager>(
        keys, *registrar, []() -> QCoro::Task<QString> { co_return QStringLiteral("Oficina"); }, PlatformNameFn{},
        pairs);
  }
  using PlatformNameFn = DeviceIdentityManager::PlatformNameFn;

  // Writes through to `store`, which is why the tests can read the keys and the device id straight
  // from `store.entries`.
  PlatformSecureKeyStorage keys{store};
  std::unique_ptr<ApiClientPoster> poster;
  std::unique_ptr<DeviceRepositoryImpl> repository;
  std::unique_ptr<RepositoryDeviceRegistrar> registrar;
};

TEST_F(DeviceIdentityStandInTest, EnsureIdentityRegistersOnce) {
  signInAs("usr_demo");
  auto identities = manager();
  auto identity = tarnek::testing::waitFor(identities->ensureIdentity());
  ASSERT_TRUE(identity.isSuccess()) << identity.error().toString().toStdString();
  const QString publicKey = store.entries.value("tarnek_wg_public_key");
  // Compares the whole body, so it would also fail if the private key or any other extra field
  // were sent.
  EXPECT_EQ(onlyBody("POST", "/devices"),
            QByteArray(R"({"name":"Oficina","platform":"Windows","public_key":")") + publicKey.toLatin1() + R"("})");
  const QString deviceId = store.entries.value("tarnek_device_id");
  EXPECT_FALSE(deviceId.isEmpty());
  EXPECT_TRUE(service.state().deviceOwnedBy(deviceId, "usr_demo"));
  EXPECT_EQ(json::text(*service.state().device(deviceId), "public_key"), publicKey);

  // Registered: later calls answer from the store.
  ASSERT_TRUE(tarnek::testing::waitFor(identities->ensureIdentity()).isSuccess());
  EXPECT_EQ(service.requestsTo("POST", "/devices").size(), 1u);
}

TEST_F(DeviceIdentityStandInTest, KnownPublicKeyMakesANewPair) {
  // With one known pair the first POST is refused and the second, with a fresh pair, succeeds.
  // With two known pairs both are refused and the manager gives up, so there is one retry and
  // never a third POST.
  const struct {
    int knownPairs;
    bool registered;
    size_t posts;
  } cases[] = {{1, true, 2}, {2, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.knownPairs);
    // The first case leaves a device id, which would let the second answer from the store without
    // a request. Clearing also removes the tokens, so signing in has to come afterwards.
    store.entries.clear();
    service.clearRequests();
    signInAs("usr_demo");
    // The temporary manager lives until the end of the full expression, by which time `waitFor`
    // has finished the task.
    auto result = tarnek::testing::waitFor(manager(c.knownPairs)->ensureIdentity());
    EXPECT_EQ(result.isSuccess(), c.registered);
    if (!c.registered) {
      EXPECT_EQ(result.error().code(), "PUBLIC_KEY_EXISTS");
    }
    EXPECT_EQ(service.requestsTo("POST", "/devices").size(), c.posts);
    EXPECT_EQ(store.entries.contains("tarnek_device_id"), c.registered);
  }
}

TEST_F(DeviceIdentityStandInTest, ExpiredAccessTokenIsRefreshedBeforeRegistering) {
  // The access token is one the service rejects while the refresh token is valid, so the first
  // POST gets 401, one refresh follows and the POST is sent again.
  store.entries["access_token"] = "expired.token.value";
  store.entries["refresh_token"] = "seed-refresh-demo";
  auto result = tarnek::testing::waitFor(manager()->ensureIdentity());
  ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
  EXPECT_EQ(service.requestsTo("POST", "/auth/refresh").size(), 1u);
  EXPECT_EQ(service.requestsTo("POST", "/devices").size(), 2u) << "401, then the replay";
  EXPECT_TRUE(service.state().deviceOwnedBy(store.entries.value("tarnek_device_id"), "usr_demo"));

  // Signed out: the service refuses and nothing is stored.
  store.entries.clear();
  auto refused = tarnek::testing::waitFor(manager()->ensureIdentity());
  ASSERT_TRUE(refused.isFailure());
  EXPECT_EQ(refused.error().code(), "UNAUTHORIZED");
  EXPECT_FALSE(store.entries.contains("tarnek_device_id"));
}

TEST_F(DeviceIdentityStandInTest, FunnelStepsReachTheServiceOrWaitInTheQueue) {
  // A fixed id makes the hash in the request predictable: the service receives the SHA-256 of the
  // id in hex, never the id itself.
  store.entries["install_id"] = "install-fixed";
  const QByteArray hash = QCryptographicHash::hash("install-fixed", QCryptographicHash::Sha256).toHex();
  FunnelSenderImpl sender(*poster);
  InstallIdentity install(store);
  Embudo embudo(sender, install, settings, flags,
                []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("1.4.0"); });

  tarnek::testing::waitFor(embudo.apunta(PasoDelEmbudo::appInstalada));
  EXPECT_EQ(onlyBody("POST", "/telemetry/funnel"),
            QByteArray(R"({"step":"app_instalada","install_hash":")") + hash +
                R"(","platform":"windows","app_version":"1.4.0"})");
  ASSERT_EQ(service.state().funnelEvents().size(), 1u);
  // A delivered step leaves no entry at all, rather than an empty list.
  EXPECT_FALSE(settings.values.contains(Embudo::kPendientesKey));

  // A refused send queues the step; the next resend delivers it and empties the queue.
  service.script("POST", "/telemetry/funnel", dev::DevResponse::error(422, "VALIDATION_ERROR", "no"));
  tarnek::testing::waitFor(embudo.apunta(PasoDelEmbudo::registroIniciado));
  EXPECT_EQ(settings.values.value(Embudo::kPendientesKey).toString(), R"(["registro_iniciado"])");
  tarnek::testing::waitFor(embudo.vaciaPendientes());
  EXPECT_FALSE(settings.values.contains(Embudo::kPendientesKey));
  // The refused attempt wasn't stored, so the count rises by one and index 1 is the resent step.
  ASSERT_EQ(service.state().funnelEvents().size(), 2u);
  EXPECT_EQ(json::text(service.state().funnelEvents()[1], "step"), "registro_iniciado");
}

TEST_F(DeviceIdentityStandInTest, FunnelRouteRefusesMalformedEvents) {
  // Sent straight through the poster, because `Embudo` builds its own bodies. The hash must be
  // lower-case hex: 64 times "A" has the right length and valid digits but is still refused.
  const std::pair<const char*, json::Json> bodies[] = {
      {"unknown step", {{"step", "otro"}, {"install_hash", std::string(64, 'a')}, {"platform", "windows"}}},
      {"hash not hex", {{"step", "app_instalada"}, {"install_hash", std::string(64, 'A')}, {"platform", "windows"}}},
      {"no platform", {{"step", "app_instalada"}, {"install_hash", std::string(64, 'a')}}},
  };
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    auto result = tarnek::testing::waitFor(poster->post(QStringLiteral("/telemetry/funnel"), body));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), "VALIDATION_ERROR");
  }
  EXPECT_TRUE(service.state().funnelEvents().empty());
}

}  // namespace
}  // namespace tarnek::testing
