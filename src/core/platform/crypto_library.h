#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QString>
#include <QtGlobal>
#include <functional>
#include <mutex>
#include <optional>

#include "core/utils/result.h"

namespace tarnek {

// The libcrypto functions the client calls, each typed from OpenSSL's own declaration, so a
// changed signature fails to compile. Every entry is non-null in a table handed out.
struct CryptoFunctions {
  decltype(&::OPENSSL_cleanse) OPENSSL_cleanse;
  decltype(&::RAND_bytes) RAND_bytes;
  // AES-256-GCM
  decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm;
  decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
  decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
  decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl;
  decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex;
  decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate;
  decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex;
  decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex;
  decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate;
  decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex;
  // X25519 raw keys
  decltype(&::EVP_PKEY_new_raw_private_key) EVP_PKEY_new_raw_private_key;
  decltype(&::EVP_PKEY_get_raw_public_key) EVP_PKEY_get_raw_public_key;
  decltype(&::EVP_PKEY_free) EVP_PKEY_free;
  // SHA-256
  decltype(&::EVP_sha256) EVP_sha256;
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
};

// libcrypto, opened on first use rather than mapped and relocated by the loader at exec, which
// every start paid whether or not it protected, hashed or made a key. Opening and resolving happen
// once, whichever thread asks first; the outcome (the table, or why there is none) then stands.
class CryptoLibrary {
 public:
  // Finds one symbol of an opened library; nullptr when it has none of that name.
  using Resolver = std::function<QFunctionPointer(const char* symbol)>;
  // Opens the library: its resolver, or a failure saying why it could not be opened.
  using Opener = std::function<Result<Resolver>()>;

  explicit CryptoLibrary(Opener open);
  CryptoLibrary(const CryptoLibrary&) = delete;
  CryptoLibrary& operator=(const CryptoLibrary&) = delete;

  // Opens a shared library by base name and major version through the platform's search
  // ("crypto", 3 → libcrypto.so.3; version -1: the name as given, e.g. "libcrypto-3-x64").
  // The library stays loaded for the life of the process.
  static Opener openShared(QString name, int version);

  // The system's libcrypto 3, shared by the whole client.
  static const CryptoLibrary& system();

  // The function table, resolved on the first call; CRYPTO_UNAVAILABLE when the library cannot
  // be opened or lacks one of the functions.
  Result<const CryptoFunctions*> functions() const;

 private:
  Opener open_;
  mutable std::once_flag once_;
  mutable std::optional<Result<const CryptoFunctions*>> outcome_;
  mutable CryptoFunctions table_{};
};

}  // namespace tarnek
