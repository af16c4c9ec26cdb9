/*
 * Runs the Linux awg host tools on real files below a temporary root. LinuxAwgRig fakes the two
 * namespace links and the interface folder and builds the tools in its constructor, so a refusal
 * shows as a null pointer with the reason in a string. The tests take the config file through
 * creation, the access check, writing and removal, and read the service state and byte counters
 * from the fake interface files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "core/tunnel/engines/linux_awg_host_tools.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

// The tools over a temporary root, as if in namespace 4026532001, with a fake /sys/class/net.
struct LinuxAwgRig {
  // Declared first, so the folder exists before paths are built from it and is removed only after
  // the tools are gone.
  QTemporaryDir dir;
  LinuxAwgHostTools::Options options;
  std::shared_ptr<LinuxAwgHostTools> tools;
  QString why;

  explicit LinuxAwgRig(QString tunnelName = kAmneziaWgTunnelName) {
    const QString self = dir.filePath(QStringLiteral("self"));
    const QString init = dir.filePath(QStringLiteral("init"));
    // The links point at nothing; their text alone has the form of the kernel's namespace links.
    // The two numbers must differ, or create() takes this for the host's namespace and refuses.
    QFile::link(QStringLiteral("net:[4026532001]"), self);
    QFile::link(QStringLiteral("net:[4026531833]"), init);
    options.selfNamespace = self;
    options.initialNamespace = init;
    options.configRoot = dir.filePath(QStringLiteral("run"));
    options.sysClassNet = dir.filePath(QStringLiteral("sys"));
    // Lets the tests run as an ordinary user.
    options.requireRoot = false;
    options.tunnelName = std::move(tunnelName);
    // May give null. A test that expects tools must assert on the pointer before using it.
    tools = LinuxAwgHostTools::create(options, &why);
  }

  // Lays out the files as sysfs does. It can be called again to change the values, since existing
  // folders are accepted and each file is truncated.
  void setInterface(const char* flags, const char* rx, const char* tx) {
    const QString base = options.sysClassNet + u'/' + options.tunnelName;
    QDir().mkpath(base + QStringLiteral("/statistics"));
    const auto put = [](const QString& path, const char* text) {
      QFile f(path);
      // In a lambda this leaves only the lambda, so after a failure here the remaining files are
      // still written.
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(text);
    };
    put(base + QStringLiteral("/flags"), flags);
    put(base + QStringLiteral("/statistics/rx_bytes"), rx);
    put(base + QStringLiteral("/statistics/tx_bytes"), tx);
  }

  bool restricted() {
    auto p = observe(tools->restrictConfigFile());
    // There is no scheduler in this rig, so a check that has not finished at once counts as a
    // refusal.
    return p->done && p->get();
  }
};

mode_t modeOf(const QString& path) {
  struct stat st {};
  // lstat reports a link as a link, where stat would describe its target and hide the difference.
  // On failure the result is 0, which is no file type and no permission.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode;
}

}  // namespace

TEST(LinuxAwgHostTools, FileInAPrivateFolderPerNamespace) {
  LinuxAwgRig rig;
  ASSERT_TRUE(rig.tools) << rig.why.toStdString();
  // The folder's number comes from the rig's own namespace link, so two namespaces do not share a
  // file.
  const QString folder = rig.options.configRoot + QStringLiteral("/ns4026532001/awg");
  EXPECT_EQ(rig.tools->configPath(), folder + QStringLiteral("/tarnekawg.conf"));
  EXPECT_EQ(modeOf(folder) & 0777, 0700u);

  ASSERT_TRUE(rig.tools->createConfigFile().isSuccess());
  // The wider mask also covers the setuid, setgid and sticky bits.
  EXPECT_EQ(modeOf(rig.tools->configPath()) & 07777, 0600u);
  EXPECT_EQ(QFileInfo(rig.tools->configPath()).size(), 0);
  EXPECT_TRUE(rig.restricted());
  ASSERT_TRUE(rig.tools->writeConfigFile("[Interface]\nJc = 4\n").isSuccess());
  // Shorter than the first text on purpose: a write that did not truncate would leave the end of
  // the old one behind.
  ASSERT_TRUE(rig.tools->writeConfigFile("[Interface]\n").isSuccess());
  QFile f(rig.tools->configPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("[Interface]\n")) << "the content is replaced";
  rig.tools->removeConfigFile();
  EXPECT_FALSE(QFileInfo::exists(rig.tools->configPath()));
}

TEST(LinuxAwgHostTools, RestrictionRefusesFilesOthersCouldReach) {
  struct Case {
    const char* name;
    std::function<void(const QString& path, const QString& dir)> spoil;
  };
  // Each entry spoils a freshly made file in one way. The hard link keeps mode 0600, so it is
  // caught only by looking at more than the permissions.
  const std::vector<Case> table = {
      {"readable by others", [](const QString& p, const QString&) { ::chmod(QFile::encodeName(p).constData(), 0644); }},
      {"a second name (hard link)",
       [](const QString& p, const QString& d) {
         ::link(QFile::encodeName(p).constData(), QFile::encodeName(d + QStringLiteral("/other")).constData());
       }},
      {"replaced by a symbolic link",
       [](const QString& p, const QString& d) {
         QFile::remove(p);
         QFile target(d + QStringLiteral("/target"));
         ASSERT_TRUE(target.open(QIODevice::WriteOnly));
         // The target itself is private to its owner, so a refusal here is due to the link and not
         // to the mode behind it.
         target.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
         target.close();
         QFile::link(target.fileName(), p);
       }},
      {"missing", [](const QString& p, const QString&) { QFile::remove(p); }},
  };
  for (const auto& c : table) {
    LinuxAwgRig rig;
    ASSERT_TRUE(rig.tools);
    ASSERT_TRUE(rig.tools->createConfigFile().isSuccess());
    c.spoil(rig.tools->configPath(), rig.dir.path());
    EXPECT_FALSE(rig.restricted()) << c.name;
    // Writing must refuse by itself and not rely on the caller having run the check before.
    EXPECT_TRUE(rig.tools->writeConfigFile("secret").isFailure()) << c.name;
  }
  // A link planted at the name is removed, never followed, when the file is created.
  LinuxAwgRig rig;
  ASSERT_TRUE(rig.tools);
  QFile target(rig.dir.filePath(QStringLiteral("target")));
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  target.write("keep");
  target.close();
  // Possible before the file exists, because create() has already made the folder.
  QFile::link(target.fileName(), rig.tools->configPath());
  ASSERT_TRUE(rig.tools->createConfigFile().isSuccess());
  EXPECT_TRUE(S_ISREG(modeOf(rig.tools->configPath())));
  QFile kept(target.fileName());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // Had creation followed the link, the target would have been emptied.
  EXPECT_EQ(kept.readAll(), QByteArray("keep"));
}

TEST(LinuxAwgHostTools, ServiceAndCountersFromTheInterface) {
  LinuxAwgRig rig;
  ASSERT_TRUE(rig.tools);
  // Both helpers take the result straight away, which works only while these tasks finish without
  // waiting.
  const auto running = [&] { return observe(rig.tools->serviceRunning())->get(); };
  const auto bytes = [&] { return observe(rig.tools->readAdapterBytes())->get(); };
  EXPECT_FALSE(running()) << "no interface";
  EXPECT_EQ(bytes(), (std::pair<std::int64_t, std::int64_t>{-1, -1}));
  rig.setInterface("0x1090\n", "1234\n", "567\n");
  EXPECT_FALSE(running()) << "present but down";
  // Differs from the value above in the lowest bit alone, which is IFF_UP in Linux interface
  // flags.
  rig.setInterface("0x1091\n", "1234\n", "567\n");
  EXPECT_TRUE(running());
  EXPECT_EQ(bytes(), (std::pair<std::int64_t, std::int64_t>{1234, 567}));
  // One unreadable counter voids the pair: the 567 is fine, yet both come back as -1.
  rig.setInterface("0x1091\n", "x\n", "567\n");
  EXPECT_EQ(bytes(), (std::pair<std::int64_t, std::int64_t>{-1, -1}));
}

TEST(LinuxAwgHostTools, RefusesTheHostNamespace) {
  LinuxAwgRig rig;
  LinuxAwgHostTools::Options options = rig.options;
  // The rig has already made its own root, so a fresh path is needed to show that the refused call
  // creates nothing.
  options.configRoot = rig.dir.filePath(QStringLiteral("elsewhere"));
  // The same link on both sides reads as being in the host's namespace.
  options.initialNamespace = options.selfNamespace;
  QString why;
  EXPECT_EQ(LinuxAwgHostTools::create(options, &why), nullptr);
  EXPECT_FALSE(why.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(options.configRoot)) << "nothing made";
}

// Another tunnel name moves the file and the interface it watches; a name that cannot be an
// interface's is refused before anything is made.
TEST(LinuxAwgHostTools, TunnelNameNamesTheFileAndTheInterface) {
  LinuxAwgRig rig(QStringLiteral("tkaw1x2"));
  ASSERT_TRUE(rig.tools) << rig.why.toStdString();
  EXPECT_EQ(rig.tools->tunnelName(), "tkaw1x2");
  EXPECT_EQ(rig.tools->configPath(), rig.options.configRoot + QStringLiteral("/ns4026532001/awg/tkaw1x2.conf"));
  rig.setInterface("0x1091\n", "10\n", "20\n");
  EXPECT_TRUE(observe(rig.tools->serviceRunning())->get());
  EXPECT_EQ(observe(rig.tools->readAdapterBytes())->get(), (std::pair<std::int64_t, std::int64_t>{10, 20}));

  // Linux interface names hold at most 15 characters, and the second entry has 16. The others are
  // empty, contain a slash or white space, or are the parent folder's name.
  for (const char* bad : {"", "sixteen_letters_", "a/b", "a b", "..", "tun\n"}) {
    LinuxAwgRig refused{QString::fromLatin1(bad)};
    EXPECT_EQ(refused.tools, nullptr) << bad;
    // The rig makes only its two links, so this folder could come from create() alone.
    EXPECT_FALSE(QFileInfo::exists(refused.options.configRoot)) << bad;
  }
}
