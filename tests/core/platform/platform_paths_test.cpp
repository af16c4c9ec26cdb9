/*
 * Checks where the private runtime folder is placed and that its mode is 0700. The environment
 * lookup and the fallback run folder are passed in, so the tests work inside temporary
 * directories. A refused location is answered with an empty string.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/platform_paths.h"

using namespace tarnek;

namespace {
// Answers for XDG_RUNTIME_DIR alone; other variables look unset, and passing std::nullopt makes
// this one look unset too.
std::function<std::optional<QString>(const QString&)> runtimeDirIs(std::optional<QString> value) {
  return [value](const QString& name) { return name == "XDG_RUNTIME_DIR" ? value : std::nullopt; };
}
// Uses lstat so that a link would show its own mode and not its target's. The mask drops the file
// type bits. If the call fails, the zeroed struct gives 0, which cannot pass for 0700.
mode_t modeOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 0777;
}
}  // namespace

TEST(PlatformPathsRuntime, PrivateFolderUnderTheUsersRuntimeDir) {
  QTemporaryDir dir;
  const QString made = PlatformPaths::privateRuntimeFolder(runtimeDirIs(dir.path()), "/tmp");
  EXPECT_EQ(made, dir.filePath("tarnekvpn"));
  EXPECT_EQ(modeOf(made), 0700u);
  // Widened permissions are narrowed again.
  ::chmod(QFile::encodeName(made).constData(), 0755);
  EXPECT_EQ(PlatformPaths::privateRuntimeFolder(runtimeDirIs(dir.path()), "/tmp"), made);
  EXPECT_EQ(modeOf(made), 0700u);
}

TEST(PlatformPathsRuntime, RefusedWhenALinkOrNotAFolder) {
  QTemporaryDir dir;
  QTemporaryDir other;
  // The link leads to a real folder, so what gets it refused is being a link, not being broken.
  ASSERT_TRUE(QFile::link(other.path(), dir.filePath("tarnekvpn")));
  EXPECT_EQ(PlatformPaths::privateRuntimeFolder(runtimeDirIs(dir.path()), "/tmp"), QString());

  QTemporaryDir plain;
  QFile f(plain.filePath("tarnekvpn"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_EQ(PlatformPaths::privateRuntimeFolder(runtimeDirIs(plain.path()), "/tmp"), QString());

  // A base that does not exist is not created; a relative one is not used.
  EXPECT_EQ(PlatformPaths::privateRuntimeFolder(runtimeDirIs(dir.filePath("gone")), "/tmp").isEmpty(), true);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
}

TEST(PlatformPathsRuntime, WithoutXdgOnlyRootGetsTheRunFolder) {
  QTemporaryDir run;
  // The right answer depends on who runs the test. An unset variable and a relative path must both
  // lead to it.
  const QString expected = ::geteuid() == 0 ? run.filePath("tarnekvpn") : QString();
  for (const std::optional<QString>& xdg : {std::optional<QString>(), std::optional<QString>("relative/dir")}) {
    EXPECT_EQ(PlatformPaths::privateRuntimeFolder(runtimeDirIs(xdg), "/tmp", run.path()), expected);
  }
}

TEST(PlatformPathsRuntime, UnderARootIsPrivate) {
  QTemporaryDir dir;
  const PlatformPaths paths = PlatformPaths::under(dir.path());
  EXPECT_EQ(paths.runtime(), dir.filePath("runtime"));
  EXPECT_EQ(modeOf(dir.filePath("runtime")), 0700u);
}
