#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "core/utils/result.h"

namespace tarnek {

class CryptoLibrary;

// An X25519 key pair (RFC 7748): 32-byte clamped private scalar and its 32-byte public key.
// Deliberately has no text form: the private half must never reach a log.
struct X25519KeyPair {
  QByteArray privateKey;
  QByteArray publicKey;

  // Standard Base64 with padding, 44 characters each.
  QString privateKeyBase64() const { return QString::fromLatin1(privateKey.toBase64()); }
  QString publicKeyBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
};

inline constexpr int kX25519KeySize = 32;

// Applies the RFC 7748 clamp to a 32-byte scalar (clears bits 0-2 and 255, sets bit 254).
QByteArray clampX25519PrivateKey(QByteArray scalar);

// X25519(scalar, 9): the public key of a 32-byte private key; nullopt on a wrong size or a
// library failure. The scalar is used as given (X25519 clamps internally).
std::optional<QByteArray> x25519PublicKey(const QByteArray& privateKey);

// A fresh pair: 32 bytes from the secure random source, clamped, and its public key.
// Fails with KEYGEN_FAILED when the random source or the library fails.
Result<X25519KeyPair> generateX25519KeyPair();

// How identity code makes key pairs; tests replace it.
using KeyPairFactory = std::function<Result<X25519KeyPair>()>;

// Bytes from the operating system's secure random source; nullopt when it fails.
std::optional<QByteArray> secureRandomBytes(int count);

// SHA-256 of `data` as 64 lower-case hexadecimal digits; nullopt on a library failure.
std::optional<QString> sha256Hex(const QByteArray& data);

// The same over a given libcrypto (the ones above use `CryptoLibrary::system()`); a library that
// cannot be loaded fails them as a library failure does.
std::optional<QByteArray> x25519PublicKey(const CryptoLibrary& crypto, const QByteArray& privateKey);
Result<X25519KeyPair> generateX25519KeyPair(const CryptoLibrary& crypto);
std::optional<QByteArray> secureRandomBytes(const CryptoLibrary& crypto, int count);
std::optional<QString> sha256Hex(const CryptoLibrary& crypto, const QByteArray& data);

}  // namespace tarnek
