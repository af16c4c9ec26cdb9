/*
 * Reads the installation's id from the store, makes one if it is absent or empty, and answers only
 * its digest.
 */
#include "core/platform/install_identity.h"

#include "core/platform/x25519.h"

namespace tarnek {

namespace {
constexpr int kInstallIdBytes = 32;
}

InstallIdentity::InstallIdentity(SecureStore& store, RandomSource random)
    : store_(store), random_(random ? std::move(random) : RandomSource([](int count) { return secureRandomBytes(count); })) {}

QCoro::Task<std::optional<QString>> InstallIdentity::hash() {
  try {
    co_return co_await computeHash();
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QString>> InstallIdentity::computeHash() {
  const QString key = QLatin1String(kInstallIdKey);
  Result<std::optional<QString>> stored = co_await store_.read(key);
  if (stored.isFailure()) co_return std::nullopt;
  QString id = stored.value().value_or(QString());
  if (id.isEmpty()) {
    std::optional<QByteArray> bytes = random_(kInstallIdBytes);
    // A short result is refused, so a new id has 64 hexadecimal digits, two for each byte.
    if (!bytes || bytes->size() != kInstallIdBytes) co_return std::nullopt;
    id = QString::fromLatin1(bytes->toHex());
    // The id must be stored before its digest is answered; otherwise the next call would make
    // another id and the digest would change.
    Result<void> written = co_await store_.write(key, id);
    if (written.isFailure()) co_return std::nullopt;
  }
  co_return sha256Hex(id.toUtf8());
}

}  // namespace tarnek
