/*
 * Encrypts small secrets for the current user and decrypts them again, by a route chosen at build
 * time. Outside Windows, protect() and unprotect() get the libcrypto table, load the key from its
 * file into a self-wiping Key, and run AES-256-GCM over a buffer that carries magic, nonce,
 * ciphertext and tag. Only protect() may create or replace the key file; unprotect() needs a valid
 * one already there. On Windows forPlatform() returns a DPAPI wrapper instead, and the AES class
 * answers both calls with a failure.
 */
#include "core/platform/data_protector.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/platform/crypto_library.h"
#include "core/storage/atomic_file.h"

#ifdef _WIN32
#include <vector>

#include "core/platform/windows/dpapi.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnek {

namespace {

// The sizes fix the stored format: 4 bytes of magic, 12 of nonce and 16 of tag add 32 bytes to any
// plaintext. Changing one makes existing data unreadable.
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr char kMagic[4] = {'T', 'K', 'S', '1'};

AppError protectionError(const QString& message) {
  return AppError(QStringLiteral("DATA_PROTECTION_FAILED"), message);
}

// The key, wiped from memory when it goes.
struct Key {
  explicit Key(const CryptoFunctions& f) : crypto(f) {}
  // Not copyable, so the key bytes stay in one place and the destructor's wipe covers every return
  // path.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { crypto.OPENSSL_cleanse(bytes.data(), bytes.size()); }

  // Needed by the destructor, so the function table must outlive the key.
  const CryptoFunctions& crypto;
  std::array<unsigned char, kKeyBytes> bytes{};
};

#ifndef _WIN32
// Replaces the library's own error, so callers see DATA_PROTECTION_FAILED here as for other
// failures of this class.
AppError cryptoMissing() { return protectionError(QStringLiteral("La biblioteca criptográfica no está disponible.")); }

// Missing and Unusable let protect() write a new key; Refused stops it, so a file that may not be
// ours is not replaced. For unprotect() everything but Ok is a failure.
enum class KeyRead { Ok, Missing, Unusable, Refused };

// Reads the key file without following links; refuses one that is not a regular file of ours.
KeyRead readKeyFile(const QString& path, Key& key) {
  // With O_NOFOLLOW a symbolic link in the last path component makes open fail, which ends as
  // Refused. O_CLOEXEC keeps the descriptor out of programs this process starts.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // Only a file that does not exist counts as Missing. Another error, such as denied permission,
  // must not lead to a new key over an existing one.
  if (fd < 0) return errno == ENOENT ? KeyRead::Missing : KeyRead::Refused;
  struct stat st {};
  KeyRead outcome = KeyRead::Ok;
  // Checks the open descriptor, not the path, so the file examined is the very one read below even
  // if the path is changed meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    outcome = KeyRead::Refused;
  } else if (st.st_size != kKeyBytes) {
    outcome = KeyRead::Unusable;
  } else {
    // Takes access away from group and others: mode 0644 & 077 is 044, not zero, so the file is
    // set to 0600.
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ssize_t got = 0;
    // A read may return fewer bytes than asked, so it continues at the offset reached: after 20
    // bytes it asks for the remaining 12. A signal only repeats the read, while end of file stops
    // the loop short of 32.
    while (got < kKeyBytes) {
      const ssize_t n = ::read(fd, key.bytes.data() + got, static_cast<size_t>(kKeyBytes - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    if (got != kKeyBytes) outcome = KeyRead::Unusable;
  }
  ::close(fd);
  return outcome;
}
#endif

}  // namespace

AesGcmDataProtector::AesGcmDataProtector(QString keyFolder)
    : AesGcmDataProtector(std::move(keyFolder), CryptoLibrary::system()) {}

// Only keeps the address of the library; libcrypto is not opened until the first protect() or
// well-formed unprotect().
AesGcmDataProtector::AesGcmDataProtector(QString keyFolder, const CryptoLibrary& crypto)
    : keyFolder_(std::move(keyFolder)), crypto_(&crypto) {}

QString AesGcmDataProtector::defaultKeyFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("tarnekvpn/keys"));
}

QString AesGcmDataProtector::keyFilePath() const { return QDir(keyFolder_).filePath(QStringLiteral("secure_store.key")); }

namespace {

#ifndef _WIN32
// The key for protecting: made (or remade, when the file is unusable) on demand.
Result<void> keyForProtect(const QString& folder, const QString& path, Key& key) {
  // The folder comes first: a key file is neither read nor written in one that fails this check.
  if (!ensurePrivateFolder(folder)) return Failure{protectionError(QStringLiteral("La carpeta de claves no es segura."))};
  const KeyRead got = readKeyFile(path, key);
  if (got == KeyRead::Ok) return Success{};
  if (got == KeyRead::Refused) return Failure{protectionError(QStringLiteral("El archivo de clave no es seguro."))};
  // Missing, or not a key: nothing protected under it can be read anyway, so start a new one.
  if (key.crypto.RAND_bytes(key.bytes.data(), kKeyBytes) != 1) {
    return Failure{protectionError(QStringLiteral("No se pudo generar la clave."))};
  }
  // A second copy of the key, needed because the file writer takes a QByteArray.
  QByteArray raw(reinterpret_cast<const char*>(key.bytes.data()), kKeyBytes);
  auto written = writeFileAtomically(path, raw, FileAccess::OwnerOnly);
  // Wiped before the write result is looked at, so neither the failure path nor the success path
  // leaves this copy behind.
  key.crypto.OPENSSL_cleanse(raw.data(), static_cast<size_t>(raw.size()));
  // Must fail before anything is encrypted: data sealed under a key that was not saved could not
  // be read again.
  if (written.isFailure()) return Failure{protectionError(QStringLiteral("No se pudo guardar la clave."))};
  return Success{};
}

// Never makes a key, since a new random one could not open data sealed earlier.
Result<void> keyForUnprotect(const QString& folder, const QString& path, Key& key) {
  if (!ensurePrivateFolder(folder)) return Failure{protectionError(QStringLiteral("La carpeta de claves no es segura."))};
  if (readKeyFile(path, key) != KeyRead::Ok) {
    return Failure{protectionError(QStringLiteral("No hay una clave válida para leer los datos protegidos."))};
  }
  return Success{};
}
#endif

// Owns one cipher context for one operation. The allocation may give null, which the callers test
// first in their chain; EVP_CIPHER_CTX_free accepts null.
struct CipherContext {
  explicit CipherContext(const CryptoFunctions& f) : crypto(f), ctx(f.EVP_CIPHER_CTX_new()) {}
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  ~CipherContext() { crypto.EVP_CIPHER_CTX_free(ctx); }

  const CryptoFunctions& crypto;
  EVP_CIPHER_CTX* ctx;
};

}  // namespace

Result<QByteArray> AesGcmDataProtector::protect(const QByteArray& plain) {
#ifdef _WIN32
  Q_UNUSED(plain);
  return Failure{protectionError(QStringLiteral("No disponible en esta plataforma."))};
#else
  const auto loaded = crypto_->functions();
  if (loaded.isFailure()) return Failure{cryptoMissing()};
  const CryptoFunctions& f = *loaded.value();
  Key key(f);
  auto ready = keyForProtect(keyFolder_, keyFilePath(), key);
  if (ready.isFailure()) return Failure{ready.error()};

  // Allocated once at its final size, with each part written in place: 5 bytes of plaintext give 4
  // + 12 + 5 + 16 = 37.
  QByteArray out(static_cast<qsizetype>(sizeof kMagic + kNonceBytes) + plain.size() + kTagBytes, Qt::Uninitialized);
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(o, kMagic, sizeof kMagic);
  unsigned char* nonce = o + sizeof kMagic;
  unsigned char* body = nonce + kNonceBytes;
  // A fresh nonce for each call, because GCM loses its protection when a nonce repeats under the
  // same key. It is not secret and travels with the data.
  if (f.RAND_bytes(nonce, kNonceBytes) != 1) {
    return Failure{protectionError(QStringLiteral("No se pudo proteger los datos."))};
  }
  CipherContext c(f);
  int n = 0;
  int tail = 0;
  // The order matters: cipher first, then nonce length, then key and nonce. The update with a null
  // output feeds the magic in as authenticated data without encrypting it; the next one overwrites
  // n with the ciphertext length. GCM adds no padding, so the final call writes nothing and the
  // tag, available only after it, goes right behind the ciphertext.
  const bool ok = c.ctx && f.EVP_EncryptInit_ex(c.ctx, f.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  f.EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
                  f.EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
                  f.EVP_EncryptUpdate(c.ctx, nullptr, &n, o, sizeof kMagic) == 1 &&
                  f.EVP_EncryptUpdate(c.ctx, body, &n, reinterpret_cast<const unsigned char*>(plain.constData()),
                                      static_cast<int>(plain.size())) == 1 &&
                  f.EVP_EncryptFinal_ex(c.ctx, body + n, &tail) == 1 &&
                  f.EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, body + plain.size()) == 1;
  if (!ok) return Failure{protectionError(QStringLiteral("No se pudo proteger los datos."))};
  return Success{std::move(out)};
#endif
}

Result<QByteArray> AesGcmDataProtector::unprotect(const QByteArray& protectedBytes) {
#ifdef _WIN32
  Q_UNUSED(protectedBytes);
  return Failure{protectionError(QStringLiteral("No disponible en esta plataforma."))};
#else
  const qsizetype overhead = static_cast<qsizetype>(sizeof kMagic) + kNonceBytes + kTagBytes;
  // The size test comes first so that memcmp has enough bytes to read. 31 bytes are refused, while
  // 32 can be a valid empty plaintext. Input in another format is turned away before the library
  // or the key file is touched.
  if (protectedBytes.size() < overhead || std::memcmp(protectedBytes.constData(), kMagic, sizeof kMagic) != 0) {
    return Failure{protectionError(QStringLiteral("Los datos protegidos no tienen un formato conocido."))};
  }
  const auto loaded = crypto_->functions();
  if (loaded.isFailure()) return Failure{cryptoMissing()};
  const CryptoFunctions& f = *loaded.value();
  Key key(f);
  auto ready = keyForUnprotect(keyFolder_, keyFilePath(), key);
  if (ready.isFailure()) return Failure{ready.error()};

  const auto* in = reinterpret_cast<const unsigned char*>(protectedBytes.constData());
  const unsigned char* nonce = in + sizeof kMagic;
  const unsigned char* body = nonce + kNonceBytes;
  // What remains between nonce and tag: 37 bytes of input give a body of 5.
  const int bodyLength = static_cast<int>(protectedBytes.size() - overhead);
  // A writable copy, because the control call takes a non-const pointer and the input is const.
  std::array<unsigned char, kTagBytes> tag{};
  std::memcpy(tag.data(), body + bodyLength, kTagBytes);
  QByteArray plain(bodyLength, Qt::Uninitialized);
  auto* p = reinterpret_cast<unsigned char*>(plain.data());
  CipherContext c(f);
  int n = 0;
  int tail = 0;
  // Mirrors the steps of protect(), including the magic as authenticated data. The tag must be set
  // before the final call, which compares it and fails if key, nonce, magic, ciphertext or tag
  // differ.
  const bool ok = c.ctx && f.EVP_DecryptInit_ex(c.ctx, f.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  f.EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
                  f.EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
                  f.EVP_DecryptUpdate(c.ctx, nullptr, &n, in, sizeof kMagic) == 1 &&
                  f.EVP_DecryptUpdate(c.ctx, p, &n, body, bodyLength) == 1 &&
                  f.EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
                  f.EVP_DecryptFinal_ex(c.ctx, p + n, &tail) == 1;
  if (!ok) {
    // The update has already written plaintext by the time the tag is checked, so unverified bytes
    // are wiped rather than left in freed memory.
    f.OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
    return Failure{protectionError(QStringLiteral("No se pudieron leer los datos protegidos."))};
  }
  return Success{std::move(plain)};
#endif
}

#ifdef _WIN32

namespace {

// CryptProtectData / CryptUnprotectData for the current user: no description, no entropy, no prompt.
class DpapiDataProtector final : public DataProtector {
 public:
  Result<QByteArray> protect(const QByteArray& plain) override {
    return wrap(win::protectForCurrentUser(reinterpret_cast<const std::uint8_t*>(plain.constData()),
                                           static_cast<std::size_t>(plain.size())),
                "Failure on CryptProtectData()");
  }
  Result<QByteArray> unprotect(const QByteArray& bytes) override {
    return wrap(win::unprotectForCurrentUser(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size())),
                "Failure on CryptUnprotectData()");
  }

 private:
  // Turns either DPAPI outcome into a Result: a failure carries the system's error code in its
  // details, a success copies the bytes, so nothing refers to the outcome afterwards.
  static Result<QByteArray> wrap(win::DpapiOutcome outcome, const char* text) {
    if (!outcome.ok) {
      return Failure{AppError(QStringLiteral("WINDOWS_ERROR"), QString::fromLatin1(text), std::nullopt, {},
                              {{QStringLiteral("errorCode"), static_cast<double>(outcome.errorCode)}})};
    }
    return Success{QByteArray(reinterpret_cast<const char*>(outcome.bytes.data()),
                              static_cast<qsizetype>(outcome.bytes.size()))};
  }
};

}  // namespace

std::shared_ptr<DataProtector> DataProtector::forPlatform() { return std::make_shared<DpapiDataProtector>(); }

#else

// Uses the default key folder, so protectors made here for the same user share one key file.
std::shared_ptr<DataProtector> DataProtector::forPlatform() {
  return std::make_shared<AesGcmDataProtector>(AesGcmDataProtector::defaultKeyFolder());
}

#endif

}  // namespace tarnek
