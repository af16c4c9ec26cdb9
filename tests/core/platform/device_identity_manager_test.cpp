/*
 * Tests how DeviceIdentityManager makes, stores, registers and forgets a device's key pair. Real
 * key storage and registrar classes run over an in-memory store and a fake REST poster, so both
 * the stored values and the request bodies can be inspected. ensureIdentity uses a stored id and
 * keys if present; otherwise it makes what is missing, registers when there is no id, and stores
 * the id only after a readable reply. Errors must come back as failed Results, even when the
 * storage throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/async/manual_scheduler.h"
#include "core/platform/device_identity_manager.h"
#include "core/platform/platform_info.h"
#include "core/utils/logger.h"
#include "support/poster_device_repository.h"
#include "features/devices/domain/repository_device_registrar.h"
#include "support/captured_log.h"
#include "support/fake_api_poster.h"
#include "support/memory_secure_store.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::FakeApiPoster;
using tarnek::testing::MemorySecureStore;
using tarnek::testing::observe;
namespace tt = tarnek::testing;

namespace {

using Json = nlohmann::ordered_json;

// computerName is a coroutine because of its co_return, so the exception is kept in the task and
// surfaces when the task is awaited, not at the call.
class FixedNameSource final : public DeviceInfoSource {
 public:
  explicit FixedNameSource(std::optional<QString> name, bool throws = false) : name_(std::move(name)), throws_(throws) {}
  QCoro::Task<std::optional<QString>> computerName() override {
    if (throws_) throw std::runtime_error("no device information");
    co_return name_;
  }

 private:
  std::optional<QString> name_;
  bool throws_;
};

// Echoes the request as a registered device. The body must hold name, platform and public_key,
// since operator[] on a const json object requires the key to exist.
Json deviceReply(const QString& id, const Json& body) {
  return Json{{"id", id.toStdString()}, {"name", body["name"]}, {"platform", body["platform"]},
              {"public_key", body["public_key"]}, {"is_active", true}};
}

// The identity manager over registration through a fake REST poster and a memory store.
struct IdentityFixture : ::testing::Test {
  // The members below hold references to earlier ones, so the declaration order is also the
  // required construction order, with manager last.
  MemorySecureStore store;
  PlatformSecureKeyStorage keys{store};
  FakeApiPoster api;
  tarnek::testing::PosterDeviceRepository repository{api};
  RepositoryDeviceRegistrar registrar{repository};
  // The surrounding blanks have to be gone from the registered name, "Office-PC".
  FixedNameSource nameSource{QStringLiteral("  Office-PC \t")};
  int pairsMade = 0;
  DeviceIdentityManager manager{keys, registrar, [this] { return resolveDeviceName(&nameSource); }, {},
                                [this] {
                                  // The pairs are real; only their number is tracked, to show when
                                  // keys are reused and when they are replaced.
                                  ++pairsMade;
                                  return generateX25519KeyPair();
                                }};

  void SetUp() override {
    // The poster records a call before it asks the responder, so the first registration gets
    // "dev-1".
    api.responder = [this](const QString&, const Json& body) -> Result<Json> {
      return Success{deviceReply(QStringLiteral("dev-%1").arg(api.calls.size()), body)};
    };
  }
  // Adds the prefix under which the keys land in the store. A missing entry also reads as an empty
  // string, so tests for absence use entries.contains.
  QString stored(const char* key) const { return store.entries.value(QStringLiteral("tarnek_") + key); }
};

}  // namespace

TEST_F(IdentityFixture, FirstEnsureMakesOnePairRegistersOnceAndStoresTheId) {
  Result<DeviceIdentity> identity = tt::waitFor(manager.ensureIdentity());
  ASSERT_TRUE(identity.isSuccess()) << identity.error().toString().toStdString();
  EXPECT_EQ(pairsMade, 1);
  const QString publicKey = stored("wg_public_key");
  // An X25519 key has 32 bytes, which is 44 characters in padded Base64.
  EXPECT_EQ(publicKey.size(), 44);
  EXPECT_EQ(stored("wg_private_key").size(), 44);
  // The private key goes first, so a public key is not stored ahead of its private half. The size
  // checks above show that both writes took place; indexOf would give -1 for a missing one.
  EXPECT_LT(store.log.indexOf("write:tarnek_wg_private_key"), store.log.indexOf("write:tarnek_wg_public_key"));

  ASSERT_EQ(api.calls.size(), 1u);
  EXPECT_EQ(api.calls[0].path, "/devices");
  // Compared as text, so the order of the fields counts as well as their values.
  EXPECT_EQ(api.dumpedBodies().at(0),
            QStringLiteral(R"({"name":"Office-PC","platform":"Windows","public_key":"%1"})").arg(publicKey));
  EXPECT_EQ(stored("device_id"), "dev-1");
  EXPECT_EQ(identity.value(), (DeviceIdentity{"dev-1", publicKey}));

  // Registered: the next call answers from the store.
  EXPECT_EQ(tt::waitFor(manager.ensureIdentity()).value(), identity.value());
  EXPECT_EQ(api.calls.size(), 1u);
  EXPECT_EQ(pairsMade, 1);
}

TEST_F(IdentityFixture, MissingKeyWithAStoredIdMakesANewPairWithoutRegistering) {
  for (const char* missing : {"wg_public_key", "wg_private_key"}) {
    SCOPED_TRACE(missing);
    store.entries = {{"tarnek_device_id", "dev-old"}, {"tarnek_wg_public_key", "old-pub"},
                     {"tarnek_wg_private_key", "old-priv"}};
    // An empty value has to count as a missing key. The pair is replaced as a whole: losing only
    // the private key also changes the public one.
    store.entries.insert(QStringLiteral("tarnek_") + missing, "");
    Result<DeviceIdentity> identity = tt::waitFor(manager.ensureIdentity());
    ASSERT_TRUE(identity.isSuccess());
    EXPECT_TRUE(api.calls.empty());
    EXPECT_NE(stored("wg_public_key"), "old-pub");
    EXPECT_EQ(identity.value(), (DeviceIdentity{"dev-old", stored("wg_public_key")}));
  }
  // One new pair for each pass of the loop.
  EXPECT_EQ(pairsMade, 2);
}

TEST_F(IdentityFixture, PublicKeyExistsTwiceFailsWithTwoPairsAndNoId) {
  // Every registration is refused. The manager answers this code with a fresh pair and one more
  // try, then gives up, hence two calls and two pairs.
  api.failWith("PUBLIC_KEY_EXISTS");
  Result<DeviceIdentity> identity = tt::waitFor(manager.ensureIdentity());
  ASSERT_TRUE(identity.isFailure());
  EXPECT_EQ(identity.error().code(), "PUBLIC_KEY_EXISTS");
  EXPECT_EQ(pairsMade, 2);
  ASSERT_EQ(api.calls.size(), 2u);
  EXPECT_NE(api.calls[0].body["public_key"], api.calls[1].body["public_key"]);
  EXPECT_EQ(api.calls[1].body["name"], "Office-PC");
  // The second pair stays written; the device stays unregistered.
  EXPECT_EQ(QString::fromStdString(api.calls[1].body["public_key"].get<std::string>()), stored("wg_public_key"));
  EXPECT_FALSE(store.entries.contains("tarnek_device_id"));
}

TEST_F(IdentityFixture, PublicKeyExistsOnceRegistersTheNewKey) {
  api.responder = [this](const QString&, const Json& body) -> Result<Json> {
    // The call is already counted here, so size 1 means the first attempt; the retry succeeds.
    if (api.calls.size() == 1) return fail("PUBLIC_KEY_EXISTS", "known key");
    return Success{deviceReply("dev-2", body)};
  };
  Result<DeviceIdentity> identity = tt::waitFor(manager.ensureIdentity());
  ASSERT_TRUE(identity.isSuccess());
  EXPECT_EQ(identity.value(), (DeviceIdentity{"dev-2", stored("wg_public_key")}));
  EXPECT_EQ(stored("device_id"), "dev-2");
}

TEST_F(IdentityFixture, OtherRegistrationFailuresAndUnreadableRepliesStoreNoId) {
  struct Case {
    const char* name;
    FakeApiPoster::Responder responder;
    const char* code;
  } cases[] = {
      {"network", [](const QString&, const Json&) -> Result<Json> { return fail("NETWORK_ERROR", "offline"); },
       "NETWORK_ERROR"},
      {"reply without public_key",
       [](const QString&, const Json&) -> Result<Json> {
         // The request itself succeeds, but a reply that cannot be read as a device must not leave
         // an id behind.
         return Success{Json{{"id", "dev-9"}, {"name", "x"}, {"platform", "Windows"}}};
       },
       "INTERNAL_ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the count below is for this case alone: neither failure may trigger the
    // retry kept for PUBLIC_KEY_EXISTS.
    api.calls.clear();
    api.responder = c.responder;
    Result<DeviceIdentity> identity = tt::waitFor(manager.ensureIdentity());
    ASSERT_TRUE(identity.isFailure());
    EXPECT_EQ(identity.error().code(), c.code);
    EXPECT_EQ(api.calls.size(), 1u);
    EXPECT_FALSE(store.entries.contains("tarnek_device_id"));
  }
  EXPECT_EQ(pairsMade, 1);  // the keys of the first attempt are kept
}

TEST_F(IdentityFixture, StoreErrorsBecomeFailuresNotExceptions) {
  store.failing = true;
  Result<DeviceIdentity> identity = tt::waitFor(manager.ensureIdentity());
  ASSERT_TRUE(identity.isFailure());
  EXPECT_EQ(identity.error().code(), "STORAGE_ERROR");
  // Keys that could not be stored must not be registered, or the server would know a key that this
  // device has lost.
  EXPECT_TRUE(api.calls.empty());
  EXPECT_TRUE(tt::waitFor(manager.clearDeviceRegistration()).isFailure());
}

namespace {
// These overrides have no co_return, so they are plain functions that throw at the call, before a
// task exists. The manager has to catch that as well as errors from awaiting.
class ThrowingKeyStorage final : public SecureKeyStorage {
 public:
  QCoro::Task<Result<std::optional<QString>>> read(QString) override {
    throw AppError("STORE_BROKEN", "broken store");
  }
  QCoro::Task<Result<void>> write(QString, QString) override { throw std::runtime_error("write broke"); }
  QCoro::Task<Result<void>> remove(QString) override { throw std::runtime_error("remove broke"); }
};
}  // namespace

TEST_F(IdentityFixture, ThrowingStorageIsAnsweredAsFailure) {
  ThrowingKeyStorage broken;
  DeviceIdentityManager brokenManager(broken, registrar);
  Result<DeviceIdentity> identity = tt::waitFor(brokenManager.ensureIdentity());
  ASSERT_TRUE(identity.isFailure());
  // An AppError keeps its own code; the runtime_error thrown by remove has none and becomes
  // UNEXPECTED below.
  EXPECT_EQ(identity.error().code(), "STORE_BROKEN");
  Result<void> reset = tt::waitFor(brokenManager.resetDeviceIdentity());
  ASSERT_TRUE(reset.isFailure());
  EXPECT_EQ(reset.error().code(), "UNEXPECTED");
}

TEST_F(IdentityFixture, ClearForgetsOnlyTheIdAndResetForgetsEveryKeyInOrder) {
  ASSERT_TRUE(tt::waitFor(manager.ensureIdentity()).isSuccess());
  // Put in by hand so that reset finds all five keys. install_id is not one of the identity keys
  // and has to survive.
  store.entries.insert("tarnek_wg_session_public_key", "sp");
  store.entries.insert("tarnek_wg_session_private_key", "sk");
  store.entries.insert("install_id", "keep");
  const QString publicKey = stored("wg_public_key");

  ASSERT_TRUE(tt::waitFor(manager.clearDeviceRegistration()).isSuccess());
  EXPECT_FALSE(store.entries.contains("tarnek_device_id"));
  EXPECT_EQ(stored("wg_public_key"), publicKey);
  // Re-registration sends the same public key.
  ASSERT_TRUE(tt::waitFor(manager.ensureIdentity()).isSuccess());
  EXPECT_EQ(api.calls.back().body["public_key"], publicKey.toStdString());

  // Leaves only the removals of the reset in the log.
  store.log.clear();
  ASSERT_TRUE(tt::waitFor(manager.resetDeviceIdentity()).isSuccess());
  // The id goes first. If keys went first and the reset stopped midway, the next ensureIdentity
  // would make a new pair under the old id without registering it.
  EXPECT_EQ(store.log, QStringList({"remove:tarnek_device_id", "remove:tarnek_wg_public_key",
                                    "remove:tarnek_wg_private_key", "remove:tarnek_wg_session_public_key",
                                    "remove:tarnek_wg_session_private_key"}));
  EXPECT_EQ(store.entries.keys(), QStringList({"install_id"}));
}

TEST_F(IdentityFixture, ResetTriesEveryKeyEvenWhenOneDeleteFails) {
  store.failing = true;
  Result<void> reset = tt::waitFor(manager.resetDeviceIdentity());
  ASSERT_TRUE(reset.isFailure());
  // Failed removals are logged too, so five entries show that reset went on after the first
  // failure and still reported it.
  EXPECT_EQ(store.log.size(), 5);
}

TEST_F(IdentityFixture, OverlappingEnsuresRegisterOneKeyOnce) {
  ManualScheduler scheduler;
  api.scheduler = &scheduler;
  // Holds the reply back in virtual time, so the second call starts while the first registration
  // is still open and has to share its outcome.
  api.delay = Millis(500);
  auto first = observe(manager.ensureIdentity());
  auto second = observe(manager.ensureIdentity());
  // Long enough for two registrations one after the other, 2 * 500 ms, so a second request would
  // show up in the count.
  scheduler.advance(Millis(2000));
  ASSERT_TRUE(first->done && second->done);
  EXPECT_EQ(api.calls.size(), 1u);
  EXPECT_EQ(pairsMade, 1);
  EXPECT_EQ(first->get().value(), second->get().value());
  EXPECT_EQ(second->get().value().publicKey, stored("wg_public_key"));
}

TEST_F(IdentityFixture, KeysNeverReachTheLog) {
  QStringList lines;
  {
    tt::CapturedLog log;
    // Refuses the first key so that the failure and retry paths also get a chance to log.
    api.responder = [this](const QString&, const Json& body) -> Result<Json> {
      if (api.calls.size() == 1) return fail("PUBLIC_KEY_EXISTS", "known key");
      return Success{deviceReply("dev-2", body)};
    };
    ASSERT_TRUE(tt::waitFor(manager.ensureIdentity()).isSuccess());
    // Copied out because the capture ends with this block.
    lines = log.lines;
  }
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains(stored("wg_private_key"))) << line.toStdString();
    EXPECT_FALSE(line.contains(stored("wg_public_key"))) << line.toStdString();
  }
}

// A null QString, a blank one, an absent name and a throwing source all lead to "Windows"; inner
// blanks, as in "Desk 7", are kept.
TEST(ResolveDeviceName, TrimsTheComputerNameOrFallsBackToWindows) {
  struct Case {
    std::optional<QString> name;
    bool throws;
    const char* expected;
  } cases[] = {
      {QStringLiteral("  Office-PC \n"), false, "Office-PC"},
      {QStringLiteral("Desk 7"), false, "Desk 7"},
      {QStringLiteral("   "), false, "Windows"},
      {QString(), false, "Windows"},
      {std::nullopt, false, "Windows"},
      {QStringLiteral("ignored"), true, "Windows"},
  };
  for (const Case& c : cases) {
    FixedNameSource source(c.name, c.throws);
    EXPECT_EQ(tt::waitFor(resolveDeviceName(&source)), QLatin1String(c.expected));
  }
  // Without a source the name is not fixed by the test, so only its being non-empty can be
  // checked.
  EXPECT_FALSE(tt::waitFor(resolveDeviceName()).isEmpty());
}
