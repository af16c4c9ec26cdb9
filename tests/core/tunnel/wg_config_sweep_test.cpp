/*
 * Checks which leftover WireGuard configuration files get deleted and from which folders. The
 * first two tests feed Windows-style strings to the static functions, so the folder rule and the
 * file-name rule are proven without a disk. The last test joins both rules on a real temporary
 * tree, with the environment replaced by a map that the test edits between sweeps. Its later steps
 * depend on what the earlier ones left in that tree and map.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "core/tunnel/wg_config_sweep.h"

using namespace tarnek;

namespace {

// Makes the parent folders first, because QFile::open does not create them. The path is handed
// back so that a call can also serve as a link target.
QString touch(const QString& path, const QByteArray& content = "PrivateKey = x\n") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(content);
  return path;
}

// Hidden and system entries are listed too, so a dot file left behind would show up. Sorting by
// name keeps the comparison independent of the order the disk returns.
QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(WgConfigSweep, SweepFolders) {
  struct Case {
    const char* name;
    std::optional<QString> programData;
    QString temporary;
    QStringList expected;
  } cases[] = {
      {"both", "C:\\ProgramData", "C:\\Users\\ana\\AppData\\Local\\Temp",
       {"C:\\ProgramData\\TarnekVPN", "C:\\Users\\ana\\AppData\\Local\\Temp"}},
      {"trimmed", "  C:\\ProgramData ", " D:\\T ", {"C:\\ProgramData\\TarnekVPN", "D:\\T"}},
      {"TEMP equal to the client folder in another case and slashes", "C:\\ProgramData", "c:/programdata/TARNEKVPN",
       {"C:\\ProgramData\\TarnekVPN"}},
      {"ProgramData unset", std::nullopt, "D:\\T", {"D:\\T"}},
      {"ProgramData blank", "  ", "D:\\T", {"D:\\T"}},
      {"temporary blank", "C:\\ProgramData", " ", {"C:\\ProgramData\\TarnekVPN"}},
  };
  for (const auto& c : cases) {
    // Both inputs are trimmed, and a blank one adds no folder. Equality ignores letter case and
    // slash direction, so c:/programdata/TARNEKVPN collapses into the client folder, which keeps
    // its first spelling.
    EXPECT_EQ(WgConfigSweep::wgConfigSweepDirs(c.programData, c.temporary), c.expected) << c.name;
  }
}

TEST(WgConfigSweep, ChoosesByFileNameAndSparesTheKeptPath) {
  // The file name must contain wg_ and end in .conf, in any letter case. So wg-1.conf and
  // tarnekawg.conf lack the underscore, wg_x.conf.bak has the wrong ending, and notes.txt is not
  // chosen just because its folder is called wg_dir.
  const QStringList paths{
      "C:\\ProgramData\\TarnekVPN\\wg_1.conf",     "C:\\ProgramData\\TarnekVPN\\WG_2.CONF",
      "C:\\Temp\\tunnel-wg_abc.conf",              "C:\\Temp\\wg_x.conf.bak",
      "C:\\ProgramData\\TarnekVPN\\tarnekawg.conf", "C:\\Temp\\wg-1.conf",
      "C:\\wg_dir\\notes.txt",                      "C:\\ProgramData\\TarnekVPN\\wg_keep.conf",
  };
  EXPECT_EQ(WgConfigSweep::wgTempConfigsToSweep(paths, QStringLiteral("c:/programdata/tarnekvpn/WG_KEEP.conf")),
            (QStringList{"C:\\ProgramData\\TarnekVPN\\wg_1.conf", "C:\\ProgramData\\TarnekVPN\\WG_2.CONF",
                         "C:\\Temp\\tunnel-wg_abc.conf"}));
  // With nothing to keep, wg_keep.conf joins the three above.
  EXPECT_EQ(WgConfigSweep::wgTempConfigsToSweep(paths, std::nullopt).size(), 4);
}

TEST(WgConfigSweep, RealTreeFromTheEnvironment) {
  QTemporaryDir dir;
  const QString data = dir.filePath("pd");
  const QString clientFolder = data + "/TarnekVPN";
  const QString temp = dir.filePath("temp");
  touch(clientFolder + "/wg_1.conf");
  touch(clientFolder + "/Tunnel-WG_2.Conf");
  touch(clientFolder + "/tarnekawg.conf");
  touch(clientFolder + "/wg_3.conf.old");
  touch(clientFolder + "/wg_keep.conf");
  // Lies one level down to show that the sweep does not descend into subfolders.
  touch(clientFolder + "/nested/wg_deep.conf");
  touch(temp + "/wg_t.conf");
  touch(temp + "/.wg_hidden.conf");
  const QString target = touch(dir.filePath("elsewhere/secret.conf"));
  ASSERT_TRUE(QFile::link(target, temp + "/wg_x.conf"));
  ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), temp + "/wg_dir.conf"));

  // TMP names a different folder than TEMP, so the expected list below also shows that TEMP wins
  // when both are set.
  QMap<QString, QString> env{{"ProgramData", data}, {"TEMP", temp}, {"TMP", dir.filePath("unused")}};
  PlatformPaths paths = PlatformPaths::under(dir.path());
  // The map is captured by reference, so later edits to env reach every sweep built from these
  // paths.
  paths.environment = [&env](const QString& n) -> std::optional<QString> {
    if (!env.contains(n)) return std::nullopt;
    return env.value(n);
  };
  const WgConfigSweep sweep(paths, u'/');
  EXPECT_EQ(sweep.sweepDirs(), (QStringList{clientFolder, temp}));
  // The kept path written with other slashes and case is spared.
  const QStringList deleted = sweep.cleanLeftoverConfigs(QString(clientFolder + "/WG_KEEP.conf").replace(u'/', u'\\'));
  // The four are wg_1.conf and Tunnel-WG_2.Conf in the client folder, and wg_t.conf and
  // .wg_hidden.conf in the temporary one.
  EXPECT_EQ(deleted.size(), 4) << deleted.join(", ").toStdString();
  EXPECT_EQ(namesIn(clientFolder), (QStringList{"tarnekawg.conf", "wg_3.conf.old", "wg_keep.conf"}));
  EXPECT_TRUE(QFileInfo::exists(clientFolder + "/nested/wg_deep.conf"));
  // Links are not swept, nor followed.
  EXPECT_TRUE(QFileInfo(temp + "/wg_x.conf").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_TRUE(QFileInfo(temp + "/wg_dir.conf").isSymLink());
  EXPECT_FALSE(QFileInfo::exists(temp + "/wg_t.conf"));
  EXPECT_FALSE(QFileInfo::exists(temp + "/.wg_hidden.conf"));

  // TEMP naming the client folder in another letter case: one folder, swept once.
  env["TEMP"] = clientFolder.toUpper();
  env.remove("ProgramData");
  env["ProgramData"] = data;
  EXPECT_EQ(WgConfigSweep(paths, u'/').sweepDirs(), QStringList{clientFolder});

  // Neither TEMP nor TMP: the system temporary folder; ProgramData unset: only that.
  env.clear();
  touch(paths.temporary() + "/wg_sys.conf");
  EXPECT_EQ(WgConfigSweep(paths, u'/').cleanLeftoverConfigs(std::nullopt), QStringList{paths.temporary() + "/wg_sys.conf"});
}
