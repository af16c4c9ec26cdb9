/*
 * Loads libcrypto at run time and hands out a table of its functions. An Opener yields a Resolver,
 * functions() runs both under a once-flag, and bindSymbol fills the table one slot at a time.
 * Either the table is complete or the caller gets a failure, and that outcome is kept for the life
 * of the object. openShared supplies the opener for a real shared library, and system() picks its
 * name for the platform.
 */
#include "core/platform/crypto_library.h"

#include <QLibrary>
#include <memory>

#include "core/utils/logger.h"

namespace tarnek {

namespace {

AppError unavailable(const QString& why) {
  return AppError(QStringLiteral("CRYPTO_UNAVAILABLE"),
                  QStringLiteral("La biblioteca criptográfica no está disponible: %1").arg(why));
}

// Leaves the slot untouched on failure and points `missing` at the name that was not found. F is
// deduced from the slot, so the cast goes to the exact function type declared in the table.
template <class F>
bool bindSymbol(F& slot, const char* symbol, const CryptoLibrary::Resolver& resolve, const char*& missing) {
  const QFunctionPointer found = resolve(symbol);
  if (!found) {
    missing = symbol;
    return false;
  }
  slot = reinterpret_cast<F>(found);
  return true;
}

}  // namespace

CryptoLibrary::CryptoLibrary(Opener open) : open_(std::move(open)) {}

CryptoLibrary::Opener CryptoLibrary::openShared(QString name, int version) {
  // Nothing is opened here: the closure keeps its own name and version until functions() runs it.
  return [name = std::move(name), version]() -> Result<Resolver> {
    // QLibrary does not unload on destruction: the resolved functions outlive it.
    auto library = std::make_shared<QLibrary>();
    if (version >= 0) {
      library->setFileNameAndVersion(name, version);
    } else {
      library->setFileName(name);
    }
    if (!library->load()) return Failure{unavailable(library->errorString())};
    // The resolver shares ownership of the QLibrary, so it can still be called after the opener
    // has returned.
    return Success{Resolver([library](const char* symbol) { return library->resolve(symbol); })};
  };
}

const CryptoLibrary& CryptoLibrary::system() {
  // Never destroyed: code running at exit may still protect or hash.
#if defined(_WIN32) && defined(_M_ARM64)
  static const CryptoLibrary* library = new CryptoLibrary(openShared(QStringLiteral("libcrypto-3-arm64"), -1));
#elif defined(_WIN64)
  static const CryptoLibrary* library = new CryptoLibrary(openShared(QStringLiteral("libcrypto-3-x64"), -1));
#elif defined(_WIN32)
  static const CryptoLibrary* library = new CryptoLibrary(openShared(QStringLiteral("libcrypto-3"), -1));
#else
  static const CryptoLibrary* library = new CryptoLibrary(openShared(QStringLiteral("crypto"), 3));
#endif
  return *library;
}

// A failure is remembered like a success, so later calls do not retry. The pointer returned leads
// into this object and is valid only while it lives.
Result<const CryptoFunctions*> CryptoLibrary::functions() const {
  std::call_once(once_, [this] {
    // An empty std::function would throw when called, so a missing opener becomes an ordinary
    // failure.
    Result<Resolver> opened = open_ ? open_() : Result<Resolver>(unavailable(QStringLiteral("no loader")));
    if (opened.isFailure()) {
      outcome_.emplace(opened.error());
    } else {
      const Resolver& r = opened.value();
      CryptoFunctions& t = table_;
      const char* missing = nullptr;
// One token gives both the table member and the symbol string, so the two cannot drift apart.
#define TARNEK_BIND(name) bindSymbol(t.name, #name, r, missing)
      // The && chain stops at the first absent function, so `missing` names that one.
      const bool complete =
          TARNEK_BIND(OPENSSL_cleanse) && TARNEK_BIND(RAND_bytes) && TARNEK_BIND(EVP_aes_256_gcm) &&
          TARNEK_BIND(EVP_CIPHER_CTX_new) && TARNEK_BIND(EVP_CIPHER_CTX_free) && TARNEK_BIND(EVP_CIPHER_CTX_ctrl) &&
          TARNEK_BIND(EVP_EncryptInit_ex) && TARNEK_BIND(EVP_EncryptUpdate) && TARNEK_BIND(EVP_EncryptFinal_ex) &&
          TARNEK_BIND(EVP_DecryptInit_ex) && TARNEK_BIND(EVP_DecryptUpdate) && TARNEK_BIND(EVP_DecryptFinal_ex) &&
          TARNEK_BIND(EVP_PKEY_new_raw_private_key) && TARNEK_BIND(EVP_PKEY_get_raw_public_key) &&
          TARNEK_BIND(EVP_PKEY_free) && TARNEK_BIND(EVP_sha256) && TARNEK_BIND(EVP_MD_CTX_new) &&
          TARNEK_BIND(EVP_MD_CTX_free) && TARNEK_BIND(EVP_DigestInit_ex) && TARNEK_BIND(EVP_DigestUpdate) &&
          TARNEK_BIND(EVP_DigestFinal_ex);
#undef TARNEK_BIND
      if (complete) {
        outcome_.emplace(Success{static_cast<const CryptoFunctions*>(&table_)});
      } else {
        // Clears the slots bound before the gap, so no half-filled table remains.
        table_ = CryptoFunctions{};
        outcome_.emplace(unavailable(QStringLiteral("falta la función %1").arg(QLatin1String(missing))));
      }
    }
    // Inside the once-block, so a failure is logged one time per object rather than at every call.
    if (outcome_->isFailure()) Logger::warning(outcome_->error().toString());
  });
  return *outcome_;
}

}  // namespace tarnek
