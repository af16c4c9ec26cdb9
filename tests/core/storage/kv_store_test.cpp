/*
 * Exercises the key-value store on real folders: first where its root lands, then how its boxes
 * open, fail and lock. PlatformPaths::under places everything below a temporary folder, so
 * app_support is the normal root and tmp holds the per-user fallback. A store needs a root, from
 * initStore or setRoot, before openBox can succeed. The last two tests work as a pair, with the
 * test program starting itself as a second process that holds a box's lock.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <iostream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/kv_store.h"

using namespace tarnek;

namespace {

// lstat looks at a link itself and not at its target. The mask drops the file type, and a missing
// path leaves st zeroed, giving 0, which cannot pass for 0700.
mode_t modeOf(const QString& path) {
  struct stat st {};
  lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 0777;
}

// arg() binds before the +, so only the literal is formatted and a percent sign in the temp path
// stays untouched.
QString fallbackFolder(const QString& temp) { return temp + QStringLiteral("/tarnekvpn-store-%1").arg(getuid()); }

}  // namespace

TEST(KeyValueStoreRoot, FollowsTheApplicationSupportFolderAndSubfolder) {
  QTemporaryDir dir;
  const PlatformPaths paths = PlatformPaths::under(dir.path());
  EXPECT_EQ(keyValueStoreRoot(paths, "dev"), dir.path() + "/app_support/dev");
  EXPECT_TRUE(QFileInfo(dir.path() + "/app_support/dev").isDir());
  // An empty subfolder adds nothing, not even a trailing slash.
  EXPECT_EQ(keyValueStoreRoot(paths, ""), dir.path() + "/app_support");
}

TEST(KeyValueStoreRoot, FallsBackToAPrivateFolderInsideTemp) {
  QTemporaryDir dir;
  const QString temp = dir.path() + "/tmp";
  struct Case {
    const char* what;
    std::function<QString()> applicationSupport;
  };
  // A plain file used as a parent makes creating "a_file/inside" fail whatever rights the user
  // has.
  const QString blocked = dir.path() + "/a_file";
  QFile f(blocked);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const Case cases[] = {
      {"no folder", [] { return QString(); }},
      {"platform throws", []() -> QString { throw std::runtime_error("no folder"); }},
      {"folder cannot be created", [blocked] { return blocked + "/inside"; }},
  };
  for (const auto& c : cases) {
    PlatformPaths paths = PlatformPaths::under(dir.path());
    paths.applicationSupport = c.applicationSupport;
    // The "dev" subfolder plays no part in the fallback path.
    EXPECT_EQ(keyValueStoreRoot(paths, "dev"), fallbackFolder(temp)) << c.what;
    EXPECT_TRUE(QFileInfo(fallbackFolder(temp)).isDir()) << c.what;
    EXPECT_EQ(modeOf(fallbackFolder(temp)), 0700u) << c.what;
  }
}

TEST(KeyValueStoreRoot, FallbackFolderIsTightenedOrRefused) {
  QTemporaryDir dir;
  PlatformPaths paths = PlatformPaths::under(dir.path());
  paths.applicationSupport = [] { return QString(); };
  const QString temp = dir.path() + "/tmp";
  ASSERT_TRUE(QDir().mkpath(fallbackFolder(temp)));
  // An explicit chmod sets 0777 regardless of the umask, so the 0700 found afterwards must come
  // from keyValueStoreRoot.
  chmod(QFile::encodeName(fallbackFolder(temp)).constData(), 0777);
  EXPECT_EQ(keyValueStoreRoot(paths, ""), fallbackFolder(temp));
  EXPECT_EQ(modeOf(fallbackFolder(temp)), 0700u);

  // Somebody put a link there: never followed.
  QDir(fallbackFolder(temp)).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/elsewhere"));
  ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", fallbackFolder(temp)));
  // A refused fallback gives an empty root, and a store set up with it fails like one that never
  // had a root.
  EXPECT_EQ(keyValueStoreRoot(paths, ""), QString());
  KeyValueStore store;
  initStore(store, paths, "");
  EXPECT_EQ(store.openBox("settings", BoxValueType::Text).error().code(), "STORE_NO_FOLDER");
}

TEST(KeyValueStore, InitializeDependenciesOpensTheFiveBoxes) {
  QTemporaryDir dir;
  KeyValueStore store;
  EXPECT_EQ(store.openBox("settings", BoxValueType::Text).error().code(), "STORE_NO_FOLDER");  // no root yet
  initStore(store, PlatformPaths::under(dir.path()), "dev");
  KeyValueBox& early = store.box(boxes::kSettings);  // handed out before the open
  EXPECT_FALSE(early.isOpen());
  ASSERT_TRUE(initializeDependencies(store).isSuccess());
  for (const QString& name : {boxes::kConfigCache, boxes::kServersCache, boxes::kConnectionProfileCache,
                              boxes::kSettings, boxes::kSettingsFlags}) {
    EXPECT_TRUE(store.isBoxOpen(name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(dir.path() + "/app_support/dev/" + name + ".kvs")) << name.toStdString();
    EXPECT_TRUE(QFile::exists(dir.path() + "/app_support/dev/" + name + ".lock")) << name.toStdString();
  }
  EXPECT_TRUE(early.isOpen());
  // Box names ignore case, and the reference handed out before the open is the very object that
  // later becomes open, so box addresses must stay stable.
  EXPECT_EQ(&store.box("SETTINGS"), &early);
  EXPECT_EQ(store.box(boxes::kSettingsFlags).valueType(), BoxValueType::Bool);
  EXPECT_EQ(store.box(boxes::kSettings).valueType(), BoxValueType::Text);
  auto again = store.openBox("Settings", BoxValueType::Text);
  ASSERT_TRUE(again.isSuccess());
  EXPECT_EQ(again.value(), &early);
  ASSERT_TRUE(initializeDependencies(store).isSuccess());  // a second run answers the open boxes
}

TEST(KeyValueStore, InitializeDependenciesStopsAtTheFirstFailure) {
  QTemporaryDir dir;
  KeyValueStore store;
  initStore(store, PlatformPaths::under(dir.path()), "");
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/app_support/settings.kvs"));  // a folder where the file should be
  auto result = initializeDependencies(store);
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().code(), "STORAGE_ERROR");
  // Boxes opened before the failure stay open. Settings fails, and the flags box, which comes
  // after it, is not even created on disk.
  EXPECT_TRUE(store.isBoxOpen(boxes::kConfigCache));
  EXPECT_TRUE(store.isBoxOpen(boxes::kConnectionProfileCache));
  EXPECT_FALSE(store.isBoxOpen(boxes::kSettings));
  EXPECT_FALSE(store.isBoxOpen(boxes::kSettingsFlags));
  EXPECT_FALSE(QFile::exists(dir.path() + "/app_support/settings_flags.kvs"));
  KeyValueBox& flags = store.box(boxes::kSettingsFlags);
  // On a closed box a read throws AppError, while a write returns its error as a result.
  EXPECT_THROW((void)flags.getBool("session_proven_this_install"), AppError);
  EXPECT_EQ(flags.putBool("x", true).error().code(), "BOX_NOT_OPEN");
}

// ---- two processes ----------------------------------------------------------------------------

// The child side: run by KeyValueStoreLock below with TARNEK_KV_LOCK_ROOT set. Holds the box
// open, says so, writes one key when told and exits, which lets the lock go.
TEST(ChildRoleKeyValueStoreLock, HoldBoxUntilTold) {
  const QString root = qEnvironmentVariable("TARNEK_KV_LOCK_ROOT");
  if (root.isEmpty()) GTEST_SKIP() << "only run as the child of KeyValueStoreLock";
  KeyValueStore store;
  store.setRoot(root);
  auto opened = store.openBox("settings", BoxValueType::Text);
  if (opened.isFailure()) {
    std::cout << "FAILED" << std::endl;
    FAIL();
  }
  // std::endl flushes; without it the word could sit in the pipe's buffer while the parent waits
  // for it.
  std::cout << "LOCKED" << std::endl;
  std::string line;
  // Blocks with the lock held until the parent sends a line or closes the input.
  std::getline(std::cin, line);
  ASSERT_TRUE(opened.value()->putText("from_child", "1").isSuccess());
}

TEST(KeyValueStoreLock, SecondProcessWaitsForTheLock) {
  QTemporaryDir dir;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TARNEK_KV_LOCK_ROOT", dir.path());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ChildRoleKeyValueStoreLock.HoldBoxUntilTold"});
  ASSERT_TRUE(child.waitForStarted());
  QByteArray said;
  // The output is gathered across reads, because it also carries the test runner's own text and
  // may arrive in pieces. Thirty seconds bounds the wait.
  QDeadlineTimer deadline(30000);
  while (!said.contains("LOCKED") && !said.contains("FAILED") && !deadline.hasExpired()) {
    child.waitForReadyRead(100);
    said += child.readAllStandardOutput();
  }
  ASSERT_TRUE(said.contains("LOCKED")) << said.toStdString();

  KeyValueStore store;
  store.setRoot(dir.path());
  bool waited = false;
  // Runs when our open finds the lock taken, just before it waits: only now may the child write.
  store.setLockWaitHook([&] {
    waited = true;
    child.write("go\n");
    // Pushes the line out at once: no event loop runs while openBox blocks, so buffered bytes
    // might never reach the child.
    child.waitForBytesWritten();
  });
  auto opened = store.openBox("settings", BoxValueType::Text);
  // If the hook never ran, the child is still waiting for its line and would use up the full
  // timeout below. The asserts come only after the child has ended, so a failure cannot return
  // early and leave it running.
  if (!waited) child.kill();
  child.waitForFinished(30000);
  ASSERT_TRUE(waited);
  ASSERT_TRUE(opened.isSuccess());
  // Loaded after the child's write and exit: it did wait for the child.
  EXPECT_EQ(opened.value()->getText("from_child"), "1");
  // Exit code 0 also confirms that the child's own checks passed, including its putText.
  EXPECT_EQ(child.exitCode(), 0);
}
