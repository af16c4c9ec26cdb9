/*
 * Makes X25519 key pairs, random bytes and SHA-256 digests with libcrypto functions reached
 * through a CryptoLibrary. The short form of each operation passes the system library to the form
 * that does the work. Key generation chains random bytes, clamp and public key, and returns a pair
 * only when each step succeeded. Failures travel as empty optionals until generateX25519KeyPair
 * turns them into its one error.
 */
#include "core/platform/x25519.h"

#include <memory>

#include "core/platform/crypto_library.h"

namespace tarnek {

namespace {

AppError keygenError() {
  return AppError(QStringLiteral("KEYGEN_FAILED"), QStringLiteral("No se pudo generar el par de claves."));
}

}  // namespace

QByteArray clampX25519PrivateKey(QByteArray scalar) {
  // A scalar of any other size comes back unchanged, which also keeps the indexes below in range.
  if (scalar.size() != kX25519KeySize) return scalar;
  // The scalar is little-endian, so byte 0 holds the lowest bits: 248 is 11111000, and 0xFF
  // becomes 0xF8.
  scalar[0] = static_cast<char>(static_cast<unsigned char>(scalar[0]) & 248u);
  // Byte 31 holds the highest bits: 0xFF becomes 0x7F and 0x00 becomes 0x40.
  scalar[31] = static_cast<char>((static_cast<unsigned char>(scalar[31]) & 127u) | 64u);
  return scalar;
}

std::optional<QByteArray> x25519PublicKey(const QByteArray& privateKey) {
  return x25519PublicKey(CryptoLibrary::system(), privateKey);
}

std::optional<QByteArray> x25519PublicKey(const CryptoLibrary& crypto, const QByteArray& privateKey) {
  if (privateKey.size() != kX25519KeySize) return std::nullopt;
  const auto loaded = crypto.functions();
  if (loaded.isFailure()) return std::nullopt;
  const CryptoFunctions& f = *loaded.value();
  // The key is freed on every return path, with the free function from the same loaded library.
  std::unique_ptr<EVP_PKEY, decltype(f.EVP_PKEY_free)> key(
      f.EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                     reinterpret_cast<const unsigned char*>(privateKey.constData()),
                                     static_cast<size_t>(privateKey.size())),
      f.EVP_PKEY_free);
  if (!key) return std::nullopt;
  QByteArray out(kX25519KeySize, '\0');
  // Goes in as the room in the buffer and comes back as the bytes written, hence the second check.
  size_t length = static_cast<size_t>(out.size());
  if (f.EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1 ||
      length != kX25519KeySize) {
    return std::nullopt;
  }
  return out;
}

Result<X25519KeyPair> generateX25519KeyPair() { return generateX25519KeyPair(CryptoLibrary::system()); }

Result<X25519KeyPair> generateX25519KeyPair(const CryptoLibrary& crypto) {
  auto random = secureRandomBytes(crypto, kX25519KeySize);
  if (!random) return Failure{keygenError()};
  // Clamped before the public key is derived, so the pair holds the very bytes that key was
  // computed from.
  QByteArray privateKey = clampX25519PrivateKey(std::move(*random));
  auto publicKey = x25519PublicKey(crypto, privateKey);
  if (!publicKey) return Failure{keygenError()};
  return Success{X25519KeyPair{std::move(privateKey), std::move(*publicKey)}};
}

std::optional<QByteArray> secureRandomBytes(int count) { return secureRandomBytes(CryptoLibrary::system(), count); }

std::optional<QByteArray> secureRandomBytes(const CryptoLibrary& crypto, int count) {
  if (count < 0) return std::nullopt;
  QByteArray out(count, '\0');
  // Zero bytes is a success with an empty array, and the library is not loaded for it.
  if (count == 0) return out;
  const auto loaded = crypto.functions();
  // RAND_bytes reports failure as 0 or -1, so only 1 counts as success.
  if (loaded.isFailure() || loaded.value()->RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1) {
    return std::nullopt;
  }
  return out;
}

std::optional<QString> sha256Hex(const QByteArray& data) { return sha256Hex(CryptoLibrary::system(), data); }

std::optional<QString> sha256Hex(const CryptoLibrary& crypto, const QByteArray& data) {
  const auto loaded = crypto.functions();
  if (loaded.isFailure()) return std::nullopt;
  const CryptoFunctions& f = *loaded.value();
  std::unique_ptr<EVP_MD_CTX, decltype(f.EVP_MD_CTX_free)> ctx(f.EVP_MD_CTX_new(), f.EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The order matters: each step runs only if the one before it succeeded, and length is set by
  // the last. For SHA-256 it is 32, which gives 64 hexadecimal digits.
  if (!ctx || f.EVP_DigestInit_ex(ctx.get(), f.EVP_sha256(), nullptr) != 1 ||
      f.EVP_DigestUpdate(ctx.get(), data.constData(), static_cast<size_t>(data.size())) != 1 ||
      f.EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    return std::nullopt;
  }
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}

}  // namespace tarnek
