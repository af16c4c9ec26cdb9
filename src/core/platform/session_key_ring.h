#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "core/platform/secure_storage.h"
#include "core/platform/x25519.h"
#include "core/utils/result.h"

namespace tarnek {

// The per-connect X25519 pair whose private key the tunnel configuration uses. Store failures
// and anything the storage throws are answered as a Failure.
class SessionKeyRing {
 public:
  explicit SessionKeyRing(SecureKeyStorage& keys, KeyPairFactory makeKeyPair = {});

  // Makes and stores a new session pair; answers its public key (standard Base64).
  QCoro::Task<Result<QString>> rotate();
  // The session private key; before the first rotation the device private key; "" when neither
  // is stored.
  QCoro::Task<Result<QString>> privateKey();

 private:
  QCoro::Task<Result<QString>> rotateNow();
  QCoro::Task<Result<QString>> privateKeyNow();

  SecureKeyStorage& keys_;
  KeyPairFactory makeKeyPair_;
};

// privateKey() of a new ring over `keys`.
QCoro::Task<Result<QString>> readTunnelPrivateKey(SecureKeyStorage& keys);

}  // namespace tarnek
