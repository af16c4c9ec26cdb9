#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "core/platform/data_protector.h"
#include "core/platform/secure_store_file.h"
#include "support/file_bytes.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::readBytes;
using tarnek::testing::writeBytes;

namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST(AesGcmDataProtector, RoundTripWithAPrivateKeyFile) {
  QTemporaryDir dir;
  AesGcmDataProtector protector(dir.path() + "/config/keys");
  auto sealed = protector.protect("hola mundo");
  ASSERT_TRUE(sealed.isSuccess());
  EXPECT_EQ(modeOf(dir.path() + "/config/keys"), 0700u);
  EXPECT_EQ(modeOf(protector.keyFilePath()), 0600u);
  EXPECT_EQ(readBytes(protector.keyFilePath()).size(), 32);
  EXPECT_EQ(sealed.value().left(4), "TKS1");
  EXPECT_FALSE(sealed.value().contains("hola"));
  EXPECT_EQ(protector.unprotect(sealed.value()).value(), "hola mundo");
  // A fresh nonce each time.
  EXPECT_NE(protector.protect("hola mundo").value(), sealed.value());
  EXPECT_EQ(AesGcmDataProtector(dir.path() + "/config/keys").unprotect(sealed.value()).value(), "hola mundo");
}

TEST(AesGcmDataProtector, RefusesChangedOrForeignBytes) {
  QTemporaryDir dir;
  AesGcmDataProtector protector(dir.path() + "/keys");
  const QByteArray sealed = protector.protect("secret").value();
  for (qsizetype i = 0; i < sealed.size(); ++i) {
    QByteArray changed = sealed;
    changed[i] = char(changed[i] ^ 0x01);
    EXPECT_TRUE(protector.unprotect(changed).isFailure()) << "byte " << i;
  }
  EXPECT_TRUE(protector.unprotect(sealed.left(sealed.size() - 1)).isFailure());
  EXPECT_TRUE(protector.unprotect(QByteArray()).isFailure());
  AesGcmDataProtector otherUser(dir.path() + "/other_keys");
  ASSERT_TRUE(otherUser.protect("x").isSuccess());
  auto foreign = otherUser.unprotect(sealed);
  ASSERT_TRUE(foreign.isFailure());
  EXPECT_EQ(foreign.error().code(), "DATA_PROTECTION_FAILED");
}

TEST(AesGcmDataProtector, KeyFileRules) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/keys";
  AesGcmDataProtector protector(folder);
  // No key yet: nothing can be unprotected, and no key is made for it.
  EXPECT_TRUE(protector.unprotect(QByteArray("TKS1") + QByteArray(40, 'x')).isFailure());
  EXPECT_FALSE(QFile::exists(protector.keyFilePath()));

  const QByteArray sealed = protector.protect("a").value();
  // A widened key file is narrowed again; the key still works.
  chmod(QFile::encodeName(protector.keyFilePath()).constData(), 0644);
  chmod(QFile::encodeName(folder).constData(), 0755);
  EXPECT_EQ(protector.unprotect(sealed).value(), "a");
  EXPECT_EQ(modeOf(protector.keyFilePath()), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);

  // A key file of the wrong size is replaced by the next protect (what it guarded is unreadable).
  writeBytes(protector.keyFilePath(), "short");
  EXPECT_TRUE(protector.unprotect(sealed).isFailure());
  const QByteArray again = protector.protect("b").value();
  EXPECT_EQ(readBytes(protector.keyFilePath()).size(), 32);
  EXPECT_EQ(protector.unprotect(again).value(), "b");

  // A link in place of the key file is never followed.
  const QString outside = dir.path() + "/outside.key";
  writeBytes(outside, QByteArray(32, 'k'));
  QFile::remove(protector.keyFilePath());
  ASSERT_TRUE(QFile::link(outside, protector.keyFilePath()));
  EXPECT_TRUE(protector.protect("c").isFailure());
  EXPECT_EQ(readBytes(outside), QByteArray(32, 'k'));
}

TEST(SecureStoreOnDisk, FileHoldsNoPlaintext) {
  QTemporaryDir dir;
  const PlatformPaths paths = PlatformPaths::under(dir.path());
  SecureStoreFile store(SecureStoreFile::filePathFor(paths),
                        std::make_shared<AesGcmDataProtector>(dir.path() + "/config/keys"));
  const QString token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.c2lnbmF0dXJlLXZhbHVl";
  ASSERT_TRUE(tarnek::testing::waitFor(store.write("access_token", token)).isSuccess());
  ASSERT_TRUE(tarnek::testing::waitFor(store.write("refresh_token", "opaque-refresh-0123456789")).isSuccess());
  const QByteArray onDisk = readBytes(store.filePath());
  for (const QByteArray& needle : {token.toUtf8(), QByteArray("eyJhbGci"), QByteArray("opaque-refresh"),
                                   QByteArray("access_token"), QByteArray("refresh_token")}) {
    EXPECT_FALSE(onDisk.contains(needle)) << needle.toStdString();
    EXPECT_FALSE(onDisk.toBase64().contains(needle.toBase64().left(8))) << needle.toStdString();
  }
  EXPECT_EQ(modeOf(store.filePath()), 0600u);
  EXPECT_EQ(tarnek::testing::waitFor(store.read("access_token")).value(), token);

  // The key lives apart from the store file.
  EXPECT_FALSE(QDir(dir.path() + "/app_support").entryList(QDir::Files).contains("secure_store.key"));

  // Losing the key loses the session, never the next sign-in.
  QFile::remove(dir.path() + "/config/keys/secure_store.key");
  EXPECT_TRUE(tarnek::testing::waitFor(store.read("access_token")).isFailure());
  EXPECT_FALSE(QFile::exists(store.filePath()));
  EXPECT_EQ(tarnek::testing::waitFor(store.read("access_token")).value(), std::nullopt);
  ASSERT_TRUE(tarnek::testing::waitFor(store.write("access_token", "new")).isSuccess());
  EXPECT_EQ(tarnek::testing::waitFor(store.read("access_token")).value(), "new");
}
