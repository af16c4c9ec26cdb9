#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "core/platform/secure_store_file.h"
#include "support/fake_data_protector.h"
#include "support/file_bytes.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::FakeDataProtector;
using tarnek::testing::readBytes;
using tarnek::testing::writeBytes;

namespace {

class SecureStoreFileTest : public ::testing::Test {
 protected:
  SecureStoreFileTest()
      : protector_(std::make_shared<FakeDataProtector>()),
        store_(SecureStoreFile::filePathFor(PlatformPaths::under(dir_.path())), protector_) {}

  QString path() const { return store_.filePath(); }
  QByteArray plainOnDisk() const { return FakeDataProtector().unprotect(readBytes(path())).value(); }
  void putFile(const QByteArray& plain) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    writeBytes(path(), FakeDataProtector::sealed(plain));
  }
  std::optional<QString> read(const QString& key) { return tarnek::testing::waitFor(store_.read(key)).value(); }

  QTemporaryDir dir_;
  std::shared_ptr<FakeDataProtector> protector_;
  SecureStoreFile store_;
};

}  // namespace

TEST_F(SecureStoreFileTest, LivesInTheApplicationSupportFolderNotInDev) {
  EXPECT_EQ(path(), dir_.path() + "/app_support/secure_store.dat");
}

TEST_F(SecureStoreFileTest, NoFileReadsAbsentAndFirstWriteCreatesFileAndFolder) {
  EXPECT_EQ(read("access_token"), std::nullopt);
  EXPECT_FALSE(QFile::exists(path()));
  ASSERT_TRUE(tarnek::testing::waitFor(store_.write("access_token", "aaa.bbb.ccc")).isSuccess());
  EXPECT_EQ(read("access_token"), "aaa.bbb.ccc");
  EXPECT_EQ(plainOnDisk(), R"({"access_token":"aaa.bbb.ccc"})");
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(path()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SecureStoreFileTest, KeepsEntryOrderAndUnicode) {
  ASSERT_TRUE(tarnek::testing::waitFor(store_.write("remember_me", "true")).isSuccess());
  ASSERT_TRUE(tarnek::testing::waitFor(store_.write("current_user", R"({"email":"año@x"})")).isSuccess());
  ASSERT_TRUE(tarnek::testing::waitFor(store_.write("remember_me", "false")).isSuccess());
  EXPECT_EQ(QString::fromUtf8(plainOnDisk()), QString::fromUtf8(R"({"remember_me":"false","current_user":"{\"email\":\"año@x\"}"})"));
  EXPECT_EQ(read("current_user"), QString::fromUtf8(R"({"email":"año@x"})"));
}

// A damaged file is deleted by the first operation that meets it; that operation fails and the
// next one sees an empty store.
TEST_F(SecureStoreFileTest, DamagedFileIsDeletedAndTheOperationFails) {
  struct Case {
    const char* what;
    QByteArray plain;
    bool unprotectable;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"cannot be unprotected", R"({"a":"1"})", true, "WINDOWS_ERROR", "Failure on CryptUnprotectData()"},
      {"not JSON", R"({"a":"secret-token)", false, "SECURE_STORE_FORMAT", nullptr},
      {"a JSON array", R"(["a","b"])", false, "SECURE_STORE_FORMAT", "JSON is not an object."},
      {"a JSON text", R"("x")", false, "SECURE_STORE_FORMAT", "JSON is not an object."},
      {"invalid UTF-8", "{\"a\":\"\xff\"}", false, "SECURE_STORE_FORMAT", nullptr},
  };
  for (const auto& c : cases) {
    for (int op = 0; op < 3; ++op) {
      putFile(c.plain);
      protector_->failUnprotect = c.unprotectable;
      Result<void> outcome = op == 0   ? tarnek::testing::waitFor(store_.read("a")).map([](const auto&) {})
                             : op == 1 ? tarnek::testing::waitFor(store_.write("b", "2"))
                                       : tarnek::testing::waitFor(store_.remove("a"));
      protector_->failUnprotect = false;
      ASSERT_TRUE(outcome.isFailure()) << c.what << " op " << op;
      EXPECT_EQ(outcome.error().code(), c.code) << c.what;
      if (c.message) {
        EXPECT_EQ(outcome.error().message(), c.message) << c.what;
      }
      EXPECT_FALSE(outcome.error().message().contains("secret")) << c.what;
      EXPECT_FALSE(QFile::exists(path())) << c.what << " op " << op;
      EXPECT_EQ(read("a"), std::nullopt) << c.what;
    }
  }
}

TEST_F(SecureStoreFileTest, NonTextEntriesAreInvisibleAndDroppedBySave) {
  putFile(R"({"n":5,"t":"text","b":true,"o":{"x":"y"},"z":null})");
  EXPECT_EQ(read("n"), std::nullopt);
  EXPECT_EQ(read("b"), std::nullopt);
  EXPECT_EQ(read("t"), "text");
  ASSERT_TRUE(tarnek::testing::waitFor(store_.write("w", "1")).isSuccess());
  EXPECT_EQ(plainOnDisk(), R"({"t":"text","w":"1"})");
}

TEST_F(SecureStoreFileTest, DeletingAnAbsentKeyDoesNotRewriteTheFile) {
  ASSERT_TRUE(tarnek::testing::waitFor(store_.write("a", "1")).isSuccess());
  const QByteArray before = readBytes(path());
  const int protects = protector_->protects;
  ASSERT_TRUE(tarnek::testing::waitFor(store_.remove("missing")).isSuccess());
  EXPECT_EQ(protector_->protects, protects);
  EXPECT_EQ(readBytes(path()), before);
  ASSERT_TRUE(tarnek::testing::waitFor(store_.remove("a")).isSuccess());
  EXPECT_EQ(plainOnDisk(), "{}");
}

TEST_F(SecureStoreFileTest, RemoveAllDeletesEveryEntry) {
  ASSERT_TRUE(tarnek::testing::waitFor(store_.write("access_token", "t")).isSuccess());
  PlatformSecureKeyStorage keys(store_);
  ASSERT_TRUE(tarnek::testing::waitFor(keys.write("device_id", "d")).isSuccess());
  ASSERT_TRUE(tarnek::testing::waitFor(store_.removeAll()).isSuccess());
  EXPECT_FALSE(QFile::exists(path()));
  EXPECT_EQ(read("access_token"), std::nullopt);
  ASSERT_TRUE(tarnek::testing::waitFor(store_.removeAll()).isSuccess());  // no file: still fine
}

TEST_F(SecureStoreFileTest, PrefixedKeysThroughTheKeyStorage) {
  PlatformSecureKeyStorage keys(store_);
  putFile(R"({"tarnek_device_id":"dev-7","device_id":"plain"})");
  EXPECT_EQ(tarnek::testing::waitFor(keys.read("device_id")).value(), "dev-7");
  ASSERT_TRUE(tarnek::testing::waitFor(keys.write("wg_public_key", "pub")).isSuccess());
  EXPECT_EQ(read("tarnek_wg_public_key"), "pub");
  ASSERT_TRUE(tarnek::testing::waitFor(keys.remove("device_id")).isSuccess());
  EXPECT_EQ(read("tarnek_device_id"), std::nullopt);
  EXPECT_EQ(read("device_id"), "plain");
}

TEST_F(SecureStoreFileTest, ProtectFailureFailsTheWriteAndKeepsTheOldFile) {
  ASSERT_TRUE(tarnek::testing::waitFor(store_.write("refresh_token", "r1")).isSuccess());
  const QByteArray before = readBytes(path());
  protector_->failProtect = true;
  auto written = tarnek::testing::waitFor(store_.write("refresh_token", "r2"));
  protector_->failProtect = false;
  ASSERT_TRUE(written.isFailure());
  EXPECT_EQ(written.error().message(), "Failure on CryptProtectData()");
  EXPECT_EQ(readBytes(path()), before);
  EXPECT_EQ(read("refresh_token"), "r1");
}

TEST_F(SecureStoreFileTest, OverlappingWritesKeepBothChanges) {
  auto first = tarnek::testing::observe(store_.write("access_token", "a"));
  auto second = tarnek::testing::observe(store_.write("refresh_token", "r"));
  auto third = tarnek::testing::observe(store_.remove("access_token"));
  auto fourth = tarnek::testing::observe(store_.write("install_id", "i"));
  EXPECT_EQ(tarnek::testing::waitFor(store_.read("refresh_token")).value(), "r");
  for (const auto& p : {first, second, third, fourth}) {
    ASSERT_TRUE(p->done);
    EXPECT_TRUE(p->get().isSuccess());
  }
  EXPECT_EQ(plainOnDisk(), R"({"refresh_token":"r","install_id":"i"})");
}

TEST_F(SecureStoreFileTest, WriteReplacesTheFileAtomicallyAndNeverThroughALink) {
  ASSERT_TRUE(tarnek::testing::waitFor(store_.write("a", "1")).isSuccess());
  // Whatever the folder held before, a write leaves only the store file itself.
  const QString target = dir_.path() + "/elsewhere";
  writeBytes(target, "keep");
  QFile::remove(path());
  ASSERT_TRUE(QFile::link(target, path()));
  EXPECT_EQ(read("a"), std::nullopt);  // a link is not read
  ASSERT_TRUE(tarnek::testing::waitFor(store_.write("b", "2")).isSuccess());
  EXPECT_EQ(readBytes(target), "keep");
  EXPECT_FALSE(QFileInfo(path()).isSymLink());
  EXPECT_EQ(read("b"), "2");
  QStringList left = QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(left, QStringList{"secure_store.dat"});
}

// A read that fails for any reason but "no file" fails every operation and leaves the file's
// bytes as they were: the next write must not save a store holding only its own key.
TEST(SecureStoreFileReadError, FailsTheOperationAndKeepsTheFile) {
  QTemporaryDir dir;
  const QString path = SecureStoreFile::filePathFor(PlatformPaths::under(dir.path()));
  auto protector = std::make_shared<FakeDataProtector>();
  SecureStoreFile healthy(path, protector);
  ASSERT_TRUE(tarnek::testing::waitFor(healthy.write("access_token", "a1")).isSuccess());
  ASSERT_TRUE(tarnek::testing::waitFor(healthy.write("install_id", "i1")).isSuccess());
  const QByteArray before = readBytes(path);

  for (const char* why : {"Permission denied", "Input/output error", "Too many open files"}) {
    SecureStoreFile store(path, protector, [why](const QString& p) -> Result<std::optional<QByteArray>> {
      return fail(QStringLiteral("STORAGE_ERROR"), QStringLiteral("No se pudo leer %1: %2").arg(p, QLatin1String(why)));
    });
    auto written = tarnek::testing::waitFor(store.write("refresh_token", "r1"));
    ASSERT_TRUE(written.isFailure()) << why;
    EXPECT_EQ(written.error().code(), "STORAGE_ERROR");
    EXPECT_TRUE(tarnek::testing::waitFor(store.read("access_token")).isFailure()) << why;
    EXPECT_TRUE(tarnek::testing::waitFor(store.remove("access_token")).isFailure()) << why;
    EXPECT_EQ(readBytes(path), before) << why;
  }
  EXPECT_EQ(tarnek::testing::waitFor(healthy.read("install_id")).value(), "i1");

  // A real read error (the path is a folder): the same answer, and the folder stays.
  QFile::remove(path);
  ASSERT_TRUE(QDir().mkpath(path));
  auto written = tarnek::testing::waitFor(healthy.write("refresh_token", "r1"));
  ASSERT_TRUE(written.isFailure());
  EXPECT_EQ(written.error().code(), "STORAGE_ERROR");
  EXPECT_TRUE(QFileInfo(path).isDir());
}
