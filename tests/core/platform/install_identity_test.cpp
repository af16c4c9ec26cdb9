/*
 * Checks that an install id is drawn as 32 bytes, kept in a secure store as hex text under
 * install_id, and given out as the SHA-256 digest of that text. Each test puts an InstallIdentity
 * over an in-memory or throwing store, waits for hash() and compares the answer with what the
 * store then holds.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <stdexcept>

#include "core/platform/install_identity.h"
#include "support/memory_secure_store.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::MemorySecureStore;
namespace tt = tarnek::testing;

namespace {

QString digestOf(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A store whose reads throw, as a broken platform store might.
class ThrowingSecureStore final : public SecureStore {
 public:
  // With no co_return here this is a plain function, so the exception leaves the call itself,
  // before there is a task to await.
  QCoro::Task<Result<std::optional<QString>>> read(QString) override { throw std::runtime_error("store broke"); }
  QCoro::Task<Result<void>> write(QString, QString) override { co_return Success{}; }
  QCoro::Task<Result<void>> remove(QString) override { co_return Success{}; }
  QCoro::Task<Result<void>> removeAll() override { co_return Success{}; }
};

}  // namespace

TEST(InstallIdentity, MakesTheIdOnceAndHashesItsText) {
  MemorySecureStore store;
  QByteArray raw(32, '\0');
  // The bytes run 1, 8, 15 and on to 218, so no two are equal and lost or reordered bytes would
  // change the hex text.
  for (int i = 0; i < 32; ++i) raw[i] = static_cast<char>(i * 7 + 1);
  InstallIdentity identity(store, [raw](int) { return std::optional<QByteArray>(raw); });

  const std::optional<QString> first = tt::waitFor(identity.hash());
  const QString id = store.entries.value("install_id");
  EXPECT_EQ(id, QString::fromLatin1(raw.toHex()));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, digestOf(id.toUtf8()));
  // The digest covers the 64 hex characters, not the 32 raw bytes; hashing the bytes instead would
  // change the identity of existing installs.
  EXPECT_NE(*first, digestOf(raw));
  EXPECT_EQ(tt::waitFor(identity.hash()), first);
  EXPECT_EQ(store.log.count("write:install_id"), 1);
}

TEST(InstallIdentity, UsesTheStoredIdAndReplacesAnEmptyOne) {
  MemorySecureStore store;
  const QString stored(64, 'a');
  store.entries.insert("install_id", stored);
  InstallIdentity identity(store);
  EXPECT_EQ(tt::waitFor(identity.hash()), digestOf(stored.toUtf8()));

  // An empty entry counts as no id. Asking the same object again also shows that hash() goes back
  // to the store instead of repeating its first answer.
  store.entries.insert("install_id", "");
  const std::optional<QString> fresh = tt::waitFor(identity.hash());
  const QString id = store.entries.value("install_id");
  EXPECT_EQ(id.size(), 64);
  EXPECT_EQ(id, id.toLower());
  EXPECT_EQ(fresh, digestOf(id.toUtf8()));
}

TEST(InstallIdentity, AnswersAbsentWhenAnythingFails) {
  {
    MemorySecureStore store;
    store.failing = true;
    InstallIdentity identity(store);
    EXPECT_EQ(tt::waitFor(identity.hash()), std::nullopt);
  }
  {
    MemorySecureStore store;
    InstallIdentity identity(store, [](int) { return std::optional<QByteArray>(); });
    EXPECT_EQ(tt::waitFor(identity.hash()), std::nullopt);
    EXPECT_FALSE(store.entries.contains("install_id"));
  }
  {
    ThrowingSecureStore store;
    InstallIdentity identity(store);
    EXPECT_EQ(tt::waitFor(identity.hash()), std::nullopt);
  }
}
