#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/tunnel/engines/linux_wg_quick_plugin.h"

using namespace tarnek;

TEST(LinuxWgQuickPlugin, NamespaceCheckFailsSafe) {
  QTemporaryDir dir;
  const auto link = [&](const char* name, const char* target) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(QFile::link(QString::fromLatin1(target), path));
    return path;
  };
  const QString self = link("self", "net:[4026532001]");
  const QString same = link("same", "net:[4026532001]");
  const QString other = link("other", "net:[4026531833]");
  const QString missing = dir.filePath(QStringLiteral("missing"));
  const QString noNamed = dir.filePath(QStringLiteral("no-netns"));
  EXPECT_TRUE(inInitialNetworkNamespace(self, same, noNamed));
  EXPECT_FALSE(inInitialNetworkNamespace(self, other, noNamed));
  EXPECT_TRUE(inInitialNetworkNamespace(missing, other, noNamed)) << "own namespace unreadable";
  EXPECT_TRUE(inInitialNetworkNamespace(self, missing, noNamed)) << "nothing proves a separate namespace";
  // The real process, in a named namespace list that does not hold it.
  EXPECT_TRUE(inInitialNetworkNamespace(QStringLiteral("/proc/self/ns/net"), missing, noNamed));
}

TEST(LinuxWgQuickPlugin, RefusesTheHostNamespaceAndDropsDnsLines) {
  QTemporaryDir dir;
  LinuxWgQuickPlugin::Options options;
  options.configRoot = dir.filePath(QStringLiteral("cfg"));
  options.initialNamespace = QStringLiteral("/proc/self/ns/net");  // as if this were the host namespace
  QString why;
  EXPECT_EQ(LinuxWgQuickPlugin::create(options, &why), nullptr);
  EXPECT_FALSE(why.isEmpty());
  EXPECT_FALSE(QDir(options.configRoot).exists()) << "nothing written";

  EXPECT_EQ(withoutDnsLines(QStringLiteral("[Interface]\nAddress = a\nDNS = 1.1.1.1\n\n[Peer]\n")),
            QStringLiteral("[Interface]\nAddress = a\n\n[Peer]\n"));
}

// `wg show <if> latest-handshakes`: the newest time over every peer; lines that are not
// "<key>\t<seconds>" and numbers that do not read count as no handshake.
TEST(LinuxWgQuickPlugin, LatestHandshakeIsTheNewestOverEveryPeer) {
  const struct {
    const char* output;
    qint64 expected;
  } cases[] = {
      {"", 0},
      {"peerA=\t0\n", 0},
      {"peerA=\t1700000000\npeerB=\t1700000100\npeerC=\t0\n", 1700000100},
      {"peerA=\t 1700000000 \r\n", 1700000000},
      {"peerA=\n\n\t\n", 0},
      {"peerA=\tsoon\npeerB=\t-5\n", 0},
      {"peerA=\t99999999999999999999999\n", 0},
      {"peerA=\t12\textra\n", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(latestHandshakeIn(QByteArray(c.output)), c.expected) << c.output;
}
