/*
 * Checks how the program is set to start at login, on Windows through the registry or a shortcut
 * and on Linux through a desktop entry. Tables and small tests first fix the pure rules: which
 * stored values count as on, and how a path is written to an Exec line and read back. The services
 * are then run through setup, enable and disable on top of those rules. They work against a
 * registry and shortcuts held in memory and temporary folders, so the Windows parts need no
 * Windows. setup() has to come first, as it supplies the names and the path that the other calls
 * use.
 */
#include "core/platform/desktop/startup_rules.h"
#include "core/platform/desktop/startup_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <ostream>

namespace tarnek::desktop {
namespace {

// The space in the path matters: unquoted, a command line could be split at it, which is why the
// value is now written in quotes.
const QString kExe = QStringLiteral("C:\\Program Files\\TarnekVPN\\tarnekvpn.exe");
// No value at all, as opposed to a value that is there but has no bytes. The table has a case for
// each.
const std::optional<QByteArray> kMissing;

QByteArray bytes(std::initializer_list<int> b) {
  QByteArray out;
  for (int v : b) out.append(char(v));
  return out;
}

// ---- Windows on-rule -------------------------------------------------------------------------

struct RunCase {
  // One row: the Run value and the approval bytes as found in the registry, either of which may be
  // absent, and whether the two together count as on.
  const char* name;
  std::optional<QString> run;
  std::optional<QByteArray> approved;
  bool on;
};

// GoogleTest finds this by argument lookup and prints the row's name. Without it, it would dump
// the bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunEntryTable : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunEntryTable, IsOn) {
  const RunCase& c = GetParam();
  EXPECT_EQ(runEntryIsOn(c.run, kExe, c.approved), c.on);
}

// Built from kExe when the program starts, so it has to stay below it: constants in one file are
// initialised from top to bottom.
const QString kQuoted = u'"' + kExe + u'"';

// In numbers: 2 is binary 10, so bit 0 is clear and the entry is on; 3 is binary 11 and turns it
// off. A lone byte 3 is too short to count and leaves the entry on, while {1, 0} is just long
// enough and turns it off. The approval bytes cannot turn anything on without a Run value.
INSTANTIATE_TEST_SUITE_P(
    Rules, RunEntryTable,
    ::testing::Values(
        // The Run value: quoted as written now, or bare as written earlier; another path is off.
        RunCase{"quoted", kQuoted, kMissing, true},
        RunCase{"bare", kExe, kMissing, true},
        RunCase{"other-path", QStringLiteral("\"C:\\Other\\tarnekvpn.exe\""), kMissing, false},
        RunCase{"with-arguments", kQuoted + QStringLiteral(" --hidden"), kMissing, false},
        RunCase{"no-run-value", std::nullopt, bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false},
        // StartupApproved: missing, shorter than 2 bytes, or bit 0 of the first byte clear.
        RunCase{"approved-1-byte", kQuoted, bytes({3}), true},
        RunCase{"approved-empty", kQuoted, QByteArray(), true},
        RunCase{"approved-enabled", kQuoted, bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        RunCase{"approved-bit-set", kQuoted, bytes({3, 0, 0x10, 0x20, 0, 0, 0, 0, 0, 0, 0, 0}), false},
        RunCase{"approved-bit-set-short", kExe, bytes({1, 0}), false}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "other-path"
      // becomes "other_path".
      QString n = QString::fromUtf8(info.param.name);
      return n.replace(u'-', u'_').toStdString();
    });

TEST(StartupRules, PackagedInstallIsTheWindowsAppsFolderWithThePackageName) {
  EXPECT_TRUE(isPackagedInstall(
      QStringLiteral("C:\\Program Files\\WindowsApps\\TarnekVPN_1.0.0.0_x64__8wekyb3d\\tarnekvpn.exe"),
      QStringLiteral("TarnekVPN")));
  EXPECT_FALSE(isPackagedInstall(kExe, QStringLiteral("TarnekVPN")));
  // The WindowsApps folder alone is not enough: the path must also carry the name of this package.
  EXPECT_FALSE(isPackagedInstall(QStringLiteral("C:\\Program Files\\WindowsApps\\Other\\x.exe"), QStringLiteral("TarnekVPN")));
  EXPECT_FALSE(isPackagedInstall(QStringLiteral("C:\\WindowsApps\\x.exe"), QString()));
}

// A registry in memory, keyed "subkey|name".
class MemoryRegistry final : public StartupRegistry {
 public:
  // Text and binary values are kept apart, so a read of the wrong kind finds nothing even when the
  // key exists.
  QMap<QString, QString> strings;
  QMap<QString, QByteArray> binaries;
  std::optional<QString> readString(const QString& k, const QString& n) override {
    // A missing value has to come back as nullopt and not as an empty string, because the rules
    // treat the two differently.
    if (!strings.contains(k + u'|' + n)) return std::nullopt;
    return strings.value(k + u'|' + n);
  }
  std::optional<QByteArray> readBinary(const QString& k, const QString& n) override {
    if (!binaries.contains(k + u'|' + n)) return std::nullopt;
    return binaries.value(k + u'|' + n);
  }
  bool writeString(const QString& k, const QString& n, const QString& v) override {
    strings.insert(k + u'|' + n, v);
    return true;
  }
  bool writeBinary(const QString& k, const QString& n, const QByteArray& v) override {
    binaries.insert(k + u'|' + n, v);
    return true;
  }
  // Removes the name from both maps, since the caller does not say which kind it is, and succeeds
  // even when there was nothing to remove.
  bool deleteValue(const QString& k, const QString& n) override {
    strings.remove(k + u'|' + n);
    binaries.remove(k + u'|' + n);
    return true;
  }
};

// The part after the bar is the name given to setup(). The whole key must match exactly what the
// service passes, or the lookups below find nothing.
const QString kRun = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run|TarnekVPN");
const QString kApproved = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run|TarnekVPN");

TEST(WindowsStartupService, WritesTheQuotedRunValueAndTheEnabledMarkThenDeletesBoth) {
  // The test keeps its own share of the registry, so it can look at the stored values and change
  // them while the service uses them.
  auto registry = std::make_shared<MemoryRegistry>();
  // No shortcut functions are supplied: this path is not a packaged install, so the service has to
  // manage with the registry alone.
  WindowsStartupService service(registry, {});
  service.setup(QStringLiteral("TarnekVPN"), kExe, QStringLiteral("TarnekVPN"));
  EXPECT_FALSE(service.isEnabled());
  ASSERT_TRUE(service.enable());
  EXPECT_EQ(registry->strings.value(kRun), kQuoted);
  EXPECT_EQ(registry->binaries.value(kApproved), bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(service.isEnabled());
  // The user turned it off in the system's start-up list: off, though the Run value is there.
  registry->binaries[kApproved][0] = 3;
  EXPECT_FALSE(service.isEnabled());
  ASSERT_TRUE(service.disable());
  // Both values must go. A mark left behind with bit 0 set would keep a later Run value switched
  // off.
  EXPECT_TRUE(registry->strings.isEmpty());
  EXPECT_TRUE(registry->binaries.isEmpty());
}

TEST(WindowsStartupService, PackagedInstallUsesTheStartupShortcut) {
  auto registry = std::make_shared<MemoryRegistry>();
  // Stands in for the start-up folder, from the shortcut's path to its target. The functions below
  // hold it by reference, so it is declared before the service and outlives it.
  QMap<QString, QString> links;
  StartupShortcuts shortcuts;
  shortcuts.startupFolder = QStringLiteral("C:\\Users\\u\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
  shortcuts.exists = [&](const QString& p) { return links.contains(p); };
  shortcuts.create = [&](const QString& p, const QString& t) {
    links.insert(p, t);
    return true;
  };
  shortcuts.remove = [&](const QString& p) {
    links.remove(p);
    return true;
  };
  WindowsStartupService service(registry, shortcuts);
  // The path lies in WindowsApps and has the package name in it, which is what makes the service
  // choose the shortcut.
  const QString exe = QStringLiteral("C:\\Program Files\\WindowsApps\\TarnekVPN_1.0.0.0_x64__ab\\tarnekvpn.exe");
  service.setup(QStringLiteral("TarnekVPN"), exe, QStringLiteral("TarnekVPN"));
  EXPECT_FALSE(service.isEnabled());
  ASSERT_TRUE(service.enable());
  EXPECT_EQ(links, (QMap<QString, QString>{{shortcuts.startupFolder + QStringLiteral("\\TarnekVPN.lnk"), exe}}));
  EXPECT_TRUE(service.isEnabled());
  // The two ways exclude each other: a packaged install leaves no Run value, which could start the
  // program a second time.
  EXPECT_TRUE(registry->strings.isEmpty());
  ASSERT_TRUE(service.disable());
  EXPECT_TRUE(links.isEmpty());
  EXPECT_FALSE(service.isEnabled());
}

// ---- Linux: Exec escaping ----------------------------------------------------------------------

struct ExecCase {
  const char* name;
  const char* path;
  const char* exec;  // as written in the file
};

void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.name; }

class DesktopExecTable : public ::testing::TestWithParam<ExecCase> {};

// Works in both directions. For /opt/a\b the quoting turns the backslash into two and the string
// level doubles these to four; reading back undoes the string level first and then the quoting.
TEST_P(DesktopExecTable, EscapesAndReadsBack) {
  const ExecCase& c = GetParam();
  const QString path = QString::fromUtf8(c.path);
  // The result is an optional, and an empty one never equals a string, so a refused path fails
  // here too.
  EXPECT_EQ(desktopExecFor(path), QString::fromUtf8(c.exec));
  EXPECT_EQ(desktopExecProgram(QString::fromUtf8(c.exec)), path);
}

// In the file a quoted argument's ", `, $ and \ take an escaping backslash that the string
// escapes double; % is doubled.
INSTANTIATE_TEST_SUITE_P(
    Escapes, DesktopExecTable,
    ::testing::Values(ExecCase{"plain", "/opt/tarnek/tarnekvpn", R"("/opt/tarnek/tarnekvpn")"},
                      ExecCase{"space", "/opt/my apps/tarnekvpn", R"("/opt/my apps/tarnekvpn")"},
                      ExecCase{"quote", R"(/opt/a"b/tarnekvpn)", R"("/opt/a\\"b/tarnekvpn")"},
                      ExecCase{"backtick", "/opt/a`b/tarnekvpn", R"("/opt/a\\`b/tarnekvpn")"},
                      ExecCase{"dollar", "/opt/$HOME/tarnekvpn", R"("/opt/\\$HOME/tarnekvpn")"},
                      ExecCase{"backslash", R"(/opt/a\b/tarnekvpn)", R"("/opt/a\\\\b/tarnekvpn")"},
                      ExecCase{"percent", "/opt/100%u/tarnekvpn", R"("/opt/100%%u/tarnekvpn")"},
                      ExecCase{"all", R"(/o p/"`$\%)", R"("/o p/\\"\\`\\$\\\\%%")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopExec, RefusesPathsNoEntryCanHold) {
  // Line breaks and tabs are refused outright, and a relative path is refused because what it
  // points to would depend on the folder the session starts in.
  EXPECT_FALSE(desktopExecFor(QStringLiteral("/opt/a\nb")).has_value());
  EXPECT_FALSE(desktopExecFor(QStringLiteral("/opt/a\tb")).has_value());
  EXPECT_FALSE(desktopExecFor(QStringLiteral("relative/tarnekvpn")).has_value());
  EXPECT_FALSE(desktopExecProgram(QStringLiteral("\"/opt/unterminated")).has_value());
  // An entry written by others may be unquoted. The program then ends at the first space, and the
  // arguments are dropped.
  EXPECT_EQ(desktopExecProgram(QStringLiteral("/usr/bin/tarnekvpn --flag")), QStringLiteral("/usr/bin/tarnekvpn"));
}

TEST(AutostartEntry, IsOnWhenItStartsThisExecutableAndIsNotHidden) {
  const QString exe = QStringLiteral("/opt/tarnek/tarnekvpn");
  const QString entry = autostartEntryText(QStringLiteral("TarnekVPN"), *desktopExecFor(exe));
  // The text ends in a line break, and the checks below rely on it: they append "Hidden=" and
  // group lines directly.
  EXPECT_EQ(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=TarnekVPN\nExec=\"/opt/tarnek/tarnekvpn\"\n"));
  EXPECT_TRUE(autostartEntryIsOn(entry, exe));
  EXPECT_FALSE(autostartEntryIsOn(entry, QStringLiteral("/opt/other/tarnekvpn")));
  EXPECT_FALSE(autostartEntryIsOn(entry + QStringLiteral("Hidden=true\n"), exe));
  EXPECT_TRUE(autostartEntryIsOn(entry + QStringLiteral("Hidden=false\n"), exe));
  // Keys of another group do not count.
  EXPECT_TRUE(autostartEntryIsOn(entry + QStringLiteral("[Desktop Action x]\nHidden=true\n"), exe));
  // The Exec line names the right program but stands in a foreign group, so it does not count
  // either.
  EXPECT_FALSE(autostartEntryIsOn(QStringLiteral("[Other]\nExec=/opt/tarnek/tarnekvpn\n"), exe));
}

TEST(XdgAutostartService, WritesReadsAndRemovesTheEntryUnderTheConfigFolder) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  XdgAutostartService service(config.path());
  // The space and the dollar sign take the escaping through the real file as well, not only
  // through the table above.
  const QString exe = QStringLiteral("/opt/my apps/$tarnek/tarnekvpn");
  service.setup(QStringLiteral("TarnekVPN"), exe, QString());
  const QString path = config.path() + QStringLiteral("/autostart/TarnekVPN.desktop");
  EXPECT_EQ(service.entryPath(), path);
  EXPECT_FALSE(service.isEnabled());
  // The autostart folder does not exist yet in the fresh temporary folder, so enable() has to
  // create it.
  ASSERT_TRUE(service.enable());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The four backslashes in this literal are two in the file: one that quotes the dollar sign, and
  // its double at the string level.
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            QStringLiteral("[Desktop Entry]\nType=Application\nName=TarnekVPN\nExec=\"/opt/my apps/\\\\$tarnek/tarnekvpn\"\n"));
  file.close();
  EXPECT_TRUE(service.isEnabled());
  // Nothing but the entry is left in the folder (the write went through a temporary file).
  EXPECT_EQ(QDir(config.path() + QStringLiteral("/autostart")).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("TarnekVPN.desktop")});

  // Another copy's entry is not ours: off, and turning on rewrites it.
  XdgAutostartService other(config.path());
  other.setup(QStringLiteral("TarnekVPN"), QStringLiteral("/usr/bin/tarnekvpn"), QString());
  // Both services point to the same file, because its name comes from the application name. Only
  // the program on the Exec line tells them apart.
  EXPECT_FALSE(other.isEnabled());

  ASSERT_TRUE(service.disable());
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(service.isEnabled());
  // Disabling without an entry succeeds, because the wanted state is already there.
  EXPECT_TRUE(service.disable());
}

TEST(XdgAutostartService, FollowsXdgConfigHomeAndIgnoresARelativeOne) {
  QTemporaryDir config;
  // The environment belongs to the whole process, so the old value is saved and put back for the
  // tests that run after this one.
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  XdgAutostartService service;
  service.setup(QStringLiteral("TarnekVPN"), QStringLiteral("/usr/bin/tarnekvpn"), QString());
  // EXPECT and not ASSERT: a failed ASSERT would leave the test before the variable is restored.
  EXPECT_EQ(service.entryPath(), config.path() + QStringLiteral("/autostart/TarnekVPN.desktop"));
  qputenv("XDG_CONFIG_HOME", "relative/config");
  // The same service object gives a new answer, so the variable is read at each call and not kept
  // from the constructor. A relative value counts as unset and leads to .config in the home
  // folder.
  EXPECT_EQ(service.entryPath(), QDir::homePath() + QStringLiteral("/.config/autostart/TarnekVPN.desktop"));
  // qgetenv returns an empty array both for an unset variable and for one set to nothing; either
  // way the variable ends up unset.
  if (before.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", before);
}

}  // namespace
}  // namespace tarnek::desktop
