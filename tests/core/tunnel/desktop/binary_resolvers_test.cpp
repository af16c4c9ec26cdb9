/*
 * Pins down where the desktop helper programs are looked for and in which order the places win.
 * Tree pairs a real temporary folder with a private environment map, and its options hand both to
 * a resolver through callbacks. resolved() runs one lookup and gives the path or nothing. The
 * Windows cases replace the file check and the process runner with fakes, so they check the joined
 * paths and the where.exe command line rather than real files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "core/tunnel/desktop/binary_resolvers.h"
#include "support/fake_process_runner.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

// A real folder tree with an environment of its own.
struct Tree {
  QTemporaryDir dir;
  QMap<QString, QString> env;

  QString path(const QString& relative) const { return dir.filePath(relative); }
  // Creates an empty file along with its parent folders and returns the full path, so a call can
  // be assigned straight to an environment variable. Without the executable flag the file keeps
  // its creation permissions, which makes it a decoy for the search.
  QString touch(const QString& relative, bool executable = true) const {
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.close();
    if (executable) f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return file;
  }
  BinaryResolver::Options options(bool windows = false) const {
    BinaryResolver::Options o;
    o.paths = PlatformPaths::under(dir.path());
    // Both callbacks capture this, so the Tree must outlive the resolver and must not move. Later
    // changes to env show through them without building new options.
    o.paths.executableFolder = [this] { return path("app"); };
    o.paths.environment = [this](const QString& name) -> std::optional<QString> {
      // Unset is reported as nullopt and not as an empty string, so a resolver can tell the two
      // apart.
      if (!env.contains(name)) return std::nullopt;
      return env.value(name);
    };
    o.windows = windows;
    return o;
  }
};

// The lookup has to be finished by the time observe returns. An unfinished one fails the
// expectation here, so the nullopt given back in that case cannot pass for a genuine "not found".
std::optional<QString> resolved(const BinaryResolver& resolver) {
  auto probe = observe(resolver.resolve());
  EXPECT_TRUE(probe->done);
  return probe->done ? probe->get() : std::nullopt;
}

}  // namespace

TEST(BinaryResolver, LookupOrderOnRealTrees) {
  Tree t;
  auto xray = XrayBinaryResolver::make(t.options());
  EXPECT_EQ(resolved(xray), std::nullopt);

  // The search path: absolute entries only, an executable file.
  t.touch("usr/bin/xray");
  t.touch("plain/xray", false);
  // The three entries are tried from left to right: the relative one is skipped, plain/xray exists
  // but is not executable, and usr/bin/xray matches. The resolver is the one that just found
  // nothing, so a miss must not be remembered and PATH must be read at lookup time.
  t.env["PATH"] = QStringLiteral("relative/bin:%1:%2").arg(t.path("plain"), t.path("usr/bin"));
  EXPECT_EQ(resolved(xray), t.path("usr/bin/xray"));

  // USERPROFILE serves while HOME is unset; HOME wins once both are.
  t.touch("profile/.config/tarnekvpn/bin/xray");
  t.env["USERPROFILE"] = t.path("profile");
  xray = XrayBinaryResolver::make(t.options());
  EXPECT_EQ(resolved(xray), t.path("profile/.config/tarnekvpn/bin/xray"));
  t.touch("home/.config/tarnekvpn/bin/xray");
  t.env["HOME"] = t.path("home");
  xray = XrayBinaryResolver::make(t.options());
  EXPECT_EQ(resolved(xray), t.path("home/.config/tarnekvpn/bin/xray"));

  // "bin" beside the executable comes before the home folder.
  t.touch("app/bin/xray");
  xray = XrayBinaryResolver::make(t.options());
  EXPECT_EQ(resolved(xray), t.path("app/bin/xray"));

  // A variable naming nothing falls through; naming a file, it decides.
  t.env["TARNEK_XRAY_BIN"] = t.path("nowhere/xray");
  xray = XrayBinaryResolver::make(t.options());
  EXPECT_EQ(resolved(xray), t.path("app/bin/xray"));
  t.env["TARNEK_XRAY_BIN"] = t.touch("custom/my-xray");
  xray = XrayBinaryResolver::make(t.options());
  EXPECT_EQ(resolved(xray), t.path("custom/my-xray"));
}

TEST(BinaryResolver, EachProgramHasItsVariableAndName) {
  Tree t;
  t.touch("app/bin/amneziawg");
  t.touch("app/bin/tun2socks");
  t.env["TARNEK_TUN2SOCKS_BIN"] = t.touch("elsewhere/t2s");
  EXPECT_EQ(resolved(AmneziaWgBinaryResolver::make(t.options())), t.path("app/bin/amneziawg"));
  EXPECT_EQ(resolved(Tun2socksBinaryResolver::make(t.options())), t.path("elsewhere/t2s"));
  // The tree holds programs under other names only, so a file meant for one resolver must not
  // satisfy another.
  EXPECT_EQ(resolved(XrayBinaryResolver::make(t.options())), std::nullopt);
  EXPECT_EQ(XrayBinaryResolver::make(t.options(true)).programName(), QStringLiteral("xray.exe"));
}

// Follows a Windows lookup past both fixed folders to where.exe. Each case differs only in what
// where.exe answers; an answer without a usable first line counts as not found, even with exit
// code 0.
TEST(BinaryResolver, WindowsJoinsAndWhere) {
  struct Case {
    const char* name;
    ProcessResult where;
    std::optional<QString> expected;
  } cases[] = {
      {"two lines: the first, without its CR",
       FakeProcessRunner::ok("C:\\Tools\\xray.exe\r\nD:\\Other\\xray.exe\r\n"), QStringLiteral("C:\\Tools\\xray.exe")},
      {"not found", FakeProcessRunner::exit(1, "INFO: Could not find files for the given pattern(s).\r\n"),
       std::nullopt},
      {"exit 0 with blank output", FakeProcessRunner::ok("\r\n"), std::nullopt},
      {"where cannot start", FakeProcessRunner::notStarted(), std::nullopt},
  };
  for (const auto& c : cases) {
    Tree t;
    t.env["HOME"] = QStringLiteral("C:\\Users\\ana");
    t.env["SystemRoot"] = QStringLiteral("D:\\Win");
    auto runner = std::make_shared<FakeProcessRunner>();
    runner->fallback = c.where;
    QStringList asked;
    auto options = t.options(true);
    options.runner = runner;
    // Denies every candidate, which forces the lookup on to where.exe, and records the order in
    // which they were tried.
    options.fileExists = [&asked](const QString& p) {
      asked << p;
      return false;
    };
    EXPECT_EQ(resolved(XrayBinaryResolver::make(options)), c.expected) << c.name;
    // The folder beside the executable comes first, then the home folder. The parts are joined
    // with backslashes because the windows option is set, whatever separator the host uses.
    EXPECT_EQ(asked, (QStringList{t.path("app") + "\\bin\\xray.exe", "C:\\Users\\ana\\.config\\tarnekvpn\\bin\\xray.exe"}))
        << c.name;
    ASSERT_EQ(runner->calls.size(), 1u) << c.name;
    // The tool is started by its full path under SystemRoot, so the search path has no say in
    // which where.exe runs.
    EXPECT_EQ(runner->calls[0].program, QStringLiteral("D:\\Win\\System32\\where.exe")) << c.name;
    EXPECT_EQ(runner->calls[0].arguments, QStringList{QStringLiteral("xray.exe")}) << c.name;
  }
}

TEST(WindowsSystemTool, SystemRootFromTheEnvironmentWhenItIsADrivePath) {
  struct Case {
    std::optional<QString> systemRoot;
    QString expected;
  } cases[] = {
      {std::nullopt, "C:\\Windows\\System32\\reg.exe"},
      {"E:\\WINNT\\", "E:\\WINNT\\System32\\reg.exe"},
      {"relative\\win", "C:\\Windows\\System32\\reg.exe"},
      {"C:\\Win\"dows", "C:\\Windows\\System32\\reg.exe"},
  };
  for (const auto& c : cases) {
    PlatformPaths paths = PlatformPaths::under("/x");
    paths.environment = [&c](const QString& name) { return name == "SystemRoot" ? c.systemRoot : std::nullopt; };
    EXPECT_EQ(windowsSystemTool(paths, "reg.exe"), c.expected) << c.systemRoot.value_or("<unset>").toStdString();
  }
}
