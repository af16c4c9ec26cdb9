#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include "core/platform/device_identity.h"
#include "core/platform/device_registrar.h"
#include "core/platform/secure_storage.h"
#include "core/platform/serial_task_queue.h"
#include "core/platform/x25519.h"
#include "core/utils/result.h"

namespace tarnek {

// The long-lived device key pair and the device id the service assigned to it.
//
// Every operation answers a Result: store failures and anything a collaborator throws become a
// Failure. Operations run one at a time, so two overlapping ensureIdentity calls never register
// two different keys, and a reset is never followed by a late write of an old device id.
class DeviceIdentityManager {
 public:
  static constexpr const char* kPublicKey = "wg_public_key";
  static constexpr const char* kPrivateKey = "wg_private_key";
  static constexpr const char* kDeviceId = "device_id";
  static constexpr const char* kSessionPublicKey = "wg_session_public_key";
  static constexpr const char* kSessionPrivateKey = "wg_session_private_key";

  using DeviceNameResolver = std::function<QCoro::Task<QString>()>;
  using PlatformNameFn = std::function<QString()>;

  // Empty functions take the system defaults (resolveDeviceName, "Windows", X25519 pairs).
  DeviceIdentityManager(SecureKeyStorage& keys, DeviceRegistrar& registrar, DeviceNameResolver resolveDeviceName = {},
                        PlatformNameFn wirePlatformName = {}, KeyPairFactory makeKeyPair = {});

  // Makes sure a key pair exists and is registered; answers the device id and public key.
  QCoro::Task<Result<DeviceIdentity>> ensureIdentity();
  // Forgets the device id; the keys stay.
  QCoro::Task<Result<void>> clearDeviceRegistration();
  // Forgets the device id, the device pair and the session pair.
  QCoro::Task<Result<void>> resetDeviceIdentity();

 private:
  QCoro::Task<Result<DeviceIdentity>> ensureIdentityNow();
  QCoro::Task<Result<void>> resetNow();
  // Makes a pair and writes the private key, then the public key; answers the public key.
  QCoro::Task<Result<QString>> writeNewKeyPair();

  SecureKeyStorage& keys_;
  DeviceRegistrar& registrar_;
  DeviceNameResolver resolveDeviceName_;
  PlatformNameFn wirePlatformName_;
  KeyPairFactory makeKeyPair_;
  SerialTaskQueue queue_;
};

}  // namespace tarnek
