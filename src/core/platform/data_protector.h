#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "core/utils/result.h"

namespace tarnek {

class CryptoLibrary;

// Protects bytes so that only the same user on the same machine can read them back.
class DataProtector {
 public:
  virtual ~DataProtector() = default;
  virtual Result<QByteArray> protect(const QByteArray& plain) = 0;
  // Fails when the bytes were not protected for this user or were changed since.
  virtual Result<QByteArray> unprotect(const QByteArray& protectedBytes) = 0;

  // The user data-protection API on Windows; AES-256-GCM with a per-user key file elsewhere.
  static std::shared_ptr<DataProtector> forPlatform();
};

// AES-256-GCM under a random 32-byte key kept in `<keyFolder>/secure_store.key`: the folder is
// created 0700 and the key file 0600, both owned by this user (the key is made on first protect).
// Protected bytes: "TKS1" | 12-byte nonce | ciphertext | 16-byte tag, the magic authenticated too.
class AesGcmDataProtector final : public DataProtector {
 public:
  explicit AesGcmDataProtector(QString keyFolder);
  // Over a given libcrypto, which must outlive the protector; the system's one by default.
  AesGcmDataProtector(QString keyFolder, const CryptoLibrary& crypto);

  // The per-user configuration folder of the client, "keys" inside it.
  static QString defaultKeyFolder();
  QString keyFilePath() const;

  Result<QByteArray> protect(const QByteArray& plain) override;
  Result<QByteArray> unprotect(const QByteArray& protectedBytes) override;

 private:
  QString keyFolder_;
  const CryptoLibrary* crypto_;
};

}  // namespace tarnek
