/*
 * Checks which private key the tunnel gets and how a rotation replaces the session pair, with the
 * key storage working on an in-memory store. The tests place entries straight into that store and
 * read its entries and write log, so entry names and write order are fixed here too. Failures of
 * the store and of key generation must come back as error results.
 */
#include <gtest/gtest.h>

#include "core/platform/session_key_ring.h"
#include "support/memory_secure_store.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::MemorySecureStore;
namespace tt = tarnek::testing;

TEST(SessionKeyRing, PrivateKeyFallsBackFromSessionToDeviceToEmpty) {
  struct Case {
    const char* name;
    // No value leaves the entry out, while an empty QString stores an entry without text. Both
    // must fall through to the device key.
    std::optional<QString> session;
    std::optional<QString> device;
    const char* expected;
  } cases[] = {
      {"session stored", QStringLiteral("S"), QStringLiteral("D"), "S"},
      {"before any rotation", std::nullopt, QStringLiteral("D"), "D"},
      {"empty session", QString(), QStringLiteral("D"), "D"},
      {"nothing stored", std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySecureStore store;
    if (c.session) store.entries.insert("tarnek_wg_session_private_key", *c.session);
    if (c.device) store.entries.insert("tarnek_wg_private_key", *c.device);
    PlatformSecureKeyStorage keys(store);
    SessionKeyRing ring(keys);
    EXPECT_EQ(tt::waitFor(ring.privateKey()).value(), QLatin1String(c.expected));
    // Reading without a ring must follow the same fallback order, or two callers could use
    // different keys.
    EXPECT_EQ(tt::waitFor(readTunnelPrivateKey(keys)).value(), QLatin1String(c.expected));
  }
}

TEST(SessionKeyRing, RotateStoresANewPairPrivateKeyFirst) {
  MemorySecureStore store;
  store.entries.insert("tarnek_wg_private_key", "device-private");
  PlatformSecureKeyStorage keys(store);
  SessionKeyRing ring(keys);

  const QString first = tt::waitFor(ring.rotate()).value();
  // With the private key written first, a stop between the two writes cannot leave a new public
  // key whose private key was never stored.
  EXPECT_EQ(store.log, QStringList({"write:tarnek_wg_session_private_key", "write:tarnek_wg_session_public_key"}));
  EXPECT_EQ(store.entries.value("tarnek_wg_session_public_key"), first);
  const QString privateKey = store.entries.value("tarnek_wg_session_private_key");
  // Padded Base64 turns 32 bytes into 44 characters: 11 groups of 3 bytes, the last one short by a
  // byte, at 4 characters each.
  EXPECT_EQ(privateKey.size(), 44);
  EXPECT_EQ(x25519PublicKey(QByteArray::fromBase64(privateKey.toLatin1())),
            QByteArray::fromBase64(first.toLatin1()));
  EXPECT_EQ(tt::waitFor(ring.privateKey()).value(), privateKey);
  // A rotation leaves the device key alone, so it remains available as the fallback.
  EXPECT_EQ(store.entries.value("tarnek_wg_private_key"), "device-private");

  EXPECT_NE(tt::waitFor(ring.rotate()).value(), first);
}

TEST(SessionKeyRing, StoreAndKeyFailuresAreAnsweredAsFailures) {
  MemorySecureStore store;
  PlatformSecureKeyStorage keys(store);
  store.failing = true;
  SessionKeyRing ring(keys);
  EXPECT_EQ(tt::waitFor(ring.rotate()).error().code(), "STORAGE_ERROR");
  // A failed read is an error, not a missing key; it must not slide down to the empty answer.
  EXPECT_EQ(tt::waitFor(ring.privateKey()).error().code(), "STORAGE_ERROR");

  store.failing = false;
  // The second argument replaces the key generator. It fails before any write, so the store stays
  // empty.
  SessionKeyRing noRandom(keys, [] { return Result<X25519KeyPair>(fail("KEYGEN_FAILED", "no randomness")); });
  EXPECT_EQ(tt::waitFor(noRandom.rotate()).error().code(), "KEYGEN_FAILED");
  EXPECT_TRUE(store.entries.isEmpty());
}
