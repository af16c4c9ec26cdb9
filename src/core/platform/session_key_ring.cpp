/*
 * Keeps a session key pair in secure storage, written by rotateNow() and looked up by
 * privateKeyNow(). The public rotate() and privateKey() only wrap these two in
 * catchingIdentityErrors. Nothing is cached in the object, so a new ring over the same storage
 * reads what an earlier one wrote.
 */
#include "core/platform/session_key_ring.h"

#include "core/platform/device_identity_manager.h"
#include "core/platform/identity_errors.h"

namespace tarnek {

namespace {
QString key(const char* name) { return QLatin1String(name); }
}  // namespace

SessionKeyRing::SessionKeyRing(SecureKeyStorage& keys, KeyPairFactory makeKeyPair)
    : keys_(keys), makeKeyPair_(makeKeyPair ? std::move(makeKeyPair) : KeyPairFactory([] { return generateX25519KeyPair(); })) {}

QCoro::Task<Result<QString>> SessionKeyRing::rotate() { return catchingIdentityErrors([this] { return rotateNow(); }); }

QCoro::Task<Result<QString>> SessionKeyRing::privateKey() { return catchingIdentityErrors([this] { return privateKeyNow(); }); }

QCoro::Task<Result<QString>> SessionKeyRing::rotateNow() {
  Result<X25519KeyPair> pair = makeKeyPair_();
  if (pair.isFailure()) co_return Failure{pair.error()};
  // The private key goes first; if this write fails, the stored public key has not been touched.
  Result<void> written =
      co_await keys_.write(key(DeviceIdentityManager::kSessionPrivateKey), pair.value().privateKeyBase64());
  if (written.isFailure()) co_return Failure{written.error()};
  const QString publicKey = pair.value().publicKeyBase64();
  written = co_await keys_.write(key(DeviceIdentityManager::kSessionPublicKey), publicKey);
  if (written.isFailure()) co_return Failure{written.error()};
  co_return Success{publicKey};
}

QCoro::Task<Result<QString>> SessionKeyRing::privateKeyNow() {
  Result<std::optional<QString>> session = co_await keys_.read(key(DeviceIdentityManager::kSessionPrivateKey));
  if (session.isFailure()) co_return Failure{session.error()};
  // A missing entry and an empty one both fall through to the device key. The dereference is valid
  // because a non-empty result proves the optional holds a value.
  if (!session.value().value_or(QString()).isEmpty()) co_return Success{*session.value()};
  Result<std::optional<QString>> device = co_await keys_.read(key(DeviceIdentityManager::kPrivateKey));
  if (device.isFailure()) co_return Failure{device.error()};
  co_return Success{device.value().value_or(QString())};
}

QCoro::Task<Result<QString>> readTunnelPrivateKey(SecureKeyStorage& keys) {
  // The ring lives in this frame for as long as the read runs.
  SessionKeyRing ring(keys);
  co_return co_await ring.privateKey();
}

}  // namespace tarnek
