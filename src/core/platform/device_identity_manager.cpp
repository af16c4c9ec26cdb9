/*
 * Keeps a device key pair and the id the service gave for it in secure storage, making and
 * registering what is missing. The public operations hand their work to the one queue_, while
 * ensureIdentityNow and resetNow hold the steps. The id is stored last, after the registrar has
 * answered, so a run whose registration failed stores none and the next one registers again.
 */
#include "core/platform/device_identity_manager.h"

#include "core/platform/identity_errors.h"
#include "core/platform/platform_info.h"
#include "core/utils/logger.h"

namespace tarnek {

namespace {

const QString kPublicKeyExists = QStringLiteral("PUBLIC_KEY_EXISTS");

QString key(const char* name) { return QLatin1String(name); }

}  // namespace

// Calling an empty std::function throws, so each empty argument is replaced here and the other
// methods call all three without a check.
DeviceIdentityManager::DeviceIdentityManager(SecureKeyStorage& keys, DeviceRegistrar& registrar,
                                             DeviceNameResolver resolveName, PlatformNameFn platformName,
                                             KeyPairFactory makeKeyPair)
    : keys_(keys),
      registrar_(registrar),
      resolveDeviceName_(resolveName ? std::move(resolveName) : DeviceNameResolver([] { return resolveDeviceName(); })),
      wirePlatformName_(platformName ? std::move(platformName) : PlatformNameFn(&wirePlatformName)),
      makeKeyPair_(makeKeyPair ? std::move(makeKeyPair) : KeyPairFactory([] { return generateX25519KeyPair(); })) {}

// The lambdas capture this, so the manager must outlive a task that has not finished; the same
// holds for the two operations below.
QCoro::Task<Result<DeviceIdentity>> DeviceIdentityManager::ensureIdentity() {
  return queue_.run([this] { return catchingIdentityErrors([this] { return ensureIdentityNow(); }); });
}

QCoro::Task<Result<void>> DeviceIdentityManager::clearDeviceRegistration() {
  return queue_.run([this] { return catchingIdentityErrors([this] { return keys_.remove(key(kDeviceId)); }); });
}

QCoro::Task<Result<void>> DeviceIdentityManager::resetDeviceIdentity() {
  return queue_.run([this] { return catchingIdentityErrors([this] { return resetNow(); }); });
}

QCoro::Task<Result<QString>> DeviceIdentityManager::writeNewKeyPair() {
  Result<X25519KeyPair> pair = makeKeyPair_();
  if (pair.isFailure()) co_return Failure{pair.error()};
  Result<void> written = co_await keys_.write(key(kPrivateKey), pair.value().privateKeyBase64());
  if (written.isFailure()) co_return Failure{written.error()};
  const QString publicKey = pair.value().publicKeyBase64();
  written = co_await keys_.write(key(kPublicKey), publicKey);
  if (written.isFailure()) co_return Failure{written.error()};
  co_return Success{publicKey};
}

QCoro::Task<Result<DeviceIdentity>> DeviceIdentityManager::ensureIdentityNow() {
  Result<std::optional<QString>> storedPublic = co_await keys_.read(key(kPublicKey));
  if (storedPublic.isFailure()) co_return Failure{storedPublic.error()};
  Result<std::optional<QString>> storedPrivate = co_await keys_.read(key(kPrivateKey));
  if (storedPrivate.isFailure()) co_return Failure{storedPrivate.error()};

  QString publicKey = storedPublic.value().value_or(QString());
  // An absent value and an empty one count alike, and half a pair is no pair: a public key stored
  // without its private key leads to two new keys.
  if (publicKey.isEmpty() || storedPrivate.value().value_or(QString()).isEmpty()) {
    Result<QString> made = co_await writeNewKeyPair();
    if (made.isFailure()) co_return Failure{made.error()};
    publicKey = made.value();
  }

  Result<std::optional<QString>> storedId = co_await keys_.read(key(kDeviceId));
  if (storedId.isFailure()) co_return Failure{storedId.error()};
  const QString deviceId = storedId.value().value_or(QString());
  if (!deviceId.isEmpty()) co_return Success{DeviceIdentity{deviceId, publicKey}};

  const QString name = co_await resolveDeviceName_();
  const QString platform = wirePlatformName_();
  Result<QString> registered = co_await registrar_.registerDevice(name, platform, publicKey);
  // Reached, for example, when an earlier run registered this key but could not store the id, or
  // after clearDeviceRegistration, which keeps the keys.
  if (registered.isFailure() && registered.error().code() == kPublicKeyExists) {
    Logger::info(QStringLiteral("Device public key already known to the service; registering a new pair"));
    Result<QString> made = co_await writeNewKeyPair();
    if (made.isFailure()) co_return Failure{made.error()};
    publicKey = made.value();
    // There is one retry only: a second PUBLIC_KEY_EXISTS is answered as the failure below.
    registered = co_await registrar_.registerDevice(name, platform, publicKey);
  }
  if (registered.isFailure()) co_return Failure{registered.error()};

  Result<void> written = co_await keys_.write(key(kDeviceId), registered.value());
  if (written.isFailure()) co_return Failure{written.error()};
  co_return Success{DeviceIdentity{registered.value(), publicKey}};
}

QCoro::Task<Result<void>> DeviceIdentityManager::resetNow() {
  // Every key is tried even when an earlier delete fails, so sign-out leaves as little behind as
  // it can; the first failure is answered.
  std::optional<AppError> firstError;
  // The id goes first, so a reset cut short after it leaves keys without an id, which
  // ensureIdentityNow registers again.
  for (const char* name : {kDeviceId, kPublicKey, kPrivateKey, kSessionPublicKey, kSessionPrivateKey}) {
    // Wrapped for each key, because a throw that reached the wrapper in resetDeviceIdentity would
    // end the loop and leave the later keys untried.
    Result<void> removed = co_await catchingIdentityErrors([this, name] { return keys_.remove(key(name)); });
    if (removed.isFailure() && !firstError) firstError = removed.error();
  }
  if (firstError) co_return Failure{*firstError};
  co_return Success{};
}

}  // namespace tarnek
