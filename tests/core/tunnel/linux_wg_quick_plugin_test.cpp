/*
 * Checks the wg-quick plug-in for Linux, from its helpers up to a full start. The namespace check
 * gets links with chosen targets, and the two text helpers get literal input. The last test runs
 * the plug-in on a manual clock with queued command replies and follows the stages it reports; it
 * needs root and is skipped otherwise.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <unistd.h>
#include <vector>

#include "core/async/manual_scheduler.h"
#include "core/tunnel/engines/linux_wg_quick_plugin.h"
#include "support/fake_process_runner.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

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
  // Never created, so it stands for a system without named namespaces.
  const QString noNamed = dir.filePath(QStringLiteral("no-netns"));
  // True is the answer that makes the plug-in refuse, so each doubtful case below must give true
  // as well. Only two readable links with different targets give false.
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

  // Only the DNS line goes. The blank line after it and the other sections stay as they were.
  EXPECT_EQ(withoutDnsLines(QStringLiteral("[Interface]\nAddress = a\nDNS = 1.1.1.1\n\n[Peer]\n")),
            QStringLiteral("[Interface]\nAddress = a\n\n[Peer]\n"));
}

// `wg show <if> latest-handshakes`: the newest time over every peer; lines that are not
// "<key>\t<seconds>" and numbers that do not read count as no handshake.
TEST(LinuxWgQuickPlugin, LatestHandshakeIsTheNewestOverEveryPeer) {
  // The second peer's 1700000100 wins although a 0 follows it. Spaces and a carriage return around
  // the number are ignored, and so is a third field, which leaves 12. A word, a negative number
  // and one too large for 64 bits all count as 0.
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

// After `wg-quick up` the plug-in reports "connected" as soon as `wg show` names a handshake:
// the first look goes at once, later ones every poll period until one does.
TEST(LinuxWgQuickPlugin, LooksForTheHandshakeAtOnceThenEveryPollPeriod) {
  if (::geteuid() != 0) GTEST_SKIP() << "the plug-in is made only as root";
  QTemporaryDir dir;
  const QString self = dir.filePath(QStringLiteral("self"));
  const QString init = dir.filePath(QStringLiteral("init"));
  ASSERT_TRUE(QFile::link(QStringLiteral("net:[4026532001]"), self));
  ASSERT_TRUE(QFile::link(QStringLiteral("net:[4026531833]"), init));

  const struct {
    const char* name;
    // Needs exactly one reply per expected look, since the number of looks is compared with this
    // size.
    std::vector<QByteArray> handshakes;  // what each `wg show` answers, in turn
    // Three replies mean looks at 0, 100 and 200 ms, so the handshake in the third is due at 200.
    int connectedAfterMs;
  } cases[] = {
      {"handshake done during up", {"peer=\t1700000000\n"}, 0},
      {"handshake after two polls", {"peer=\t0\n", "peer=\t0\n", "peer=\t1700000000\n"}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualScheduler scheduler;
    auto runner = std::make_shared<FakeProcessRunner>();
    // wg-quick is answered by this rule, which leaves the queued replies to the "wg show" calls.
    runner->on(QStringLiteral("wg-quick"), QString(), FakeProcessRunner::ok());
    for (const QByteArray& out : c.handshakes) runner->queue.push_back(FakeProcessRunner::ok(out));
    LinuxWgQuickPlugin::Options options;
    options.scheduler = &scheduler;
    options.runner = runner;
    options.selfNamespace = self;
    options.initialNamespace = init;
    options.configRoot = dir.filePath(QStringLiteral("run"));
    // The pid keeps the name apart from other test processes, and with the four letters it stays
    // within the 15 characters Linux allows.
    options.interfaceName = QStringLiteral("tkut%1").arg(::getpid());
    QString why;
    auto plugin = LinuxWgQuickPlugin::create(options, &why);
    ASSERT_NE(plugin, nullptr) << why.toStdString();
    QStringList stages;
    // Subscribed before the start, so that no stage is missed.
    auto subscription = plugin->stageReports().subscribe([&](const QString& s) { stages << s; });
    ASSERT_TRUE(observe(plugin->initialize(QStringLiteral("wg0"), QStringLiteral("wg0")))->done);
    auto started = observe(plugin->start({QStringLiteral("10.201.0.2:51820"), QStringLiteral("[Interface]\n"), {}}));
    // Runs what is due without moving the clock, so a handshake that is already there must be
    // reported at time 0.
    scheduler.runPending();
    ASSERT_TRUE(started->done);
    ASSERT_TRUE(started->get().isSuccess());

    if (c.connectedAfterMs > 0) {
      EXPECT_FALSE(stages.contains(QStringLiteral("connected")));
      // Stops 1 ms short, then takes the last one, which pins the report to exactly 200 ms.
      scheduler.advance(Millis(c.connectedAfterMs - 1));
      EXPECT_FALSE(stages.contains(QStringLiteral("connected"))) << "one poll period is kept between looks";
      scheduler.advance(Millis(1));
    }
    // For an empty list the index is -1 and value() gives an empty string, so the check fails
    // cleanly and does not crash.
    EXPECT_EQ(stages.value(stages.size() - 1).toStdString(), "connected") << stages.join(u',').toStdString();
    // Compares the whole program name, so wg-quick is not counted.
    const auto looks = std::count_if(runner->calls.begin(), runner->calls.end(),
                                     [](const ProcessRequest& r) { return r.program == QLatin1String("wg"); });
    EXPECT_EQ(looks, static_cast<long>(c.handshakes.size()));
    // Ten more poll periods, in which a watch that went on would have room to report again.
    scheduler.advance(Millis(1000));
    EXPECT_EQ(stages.count(QStringLiteral("connected")), 1) << "the watch ends at the handshake";
    // Both cases use the same folder and interface name, so the file is removed before the next
    // one starts.
    QFile::remove(plugin->configPath());
  }
}
