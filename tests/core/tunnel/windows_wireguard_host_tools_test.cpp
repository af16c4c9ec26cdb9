/*
 * Tests the Windows helper commands around a WireGuard tunnel without starting a process. A fake
 * runner hands out prepared answers and records every program and argument list, so the tests
 * check both the exact command lines and how the output is read. Most tests use the default
 * options, while the last builds the standard options from a fake environment and deletes files in
 * a real temporary folder. Tasks are watched through observe, and their results are read once they
 * are done.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/tunnel/engines/windows_wireguard_host_tools.h"
#include "support/fake_process_runner.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {
// The runner is shared between the rig and the tools, so a test can load answers after
// construction and look at the calls afterwards. It must stay declared before tools, whose
// initialiser uses it. The three paths are what the default options are expected to produce.
struct Rig {
  std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
  WindowsWireGuardHostTools tools{runner, WindowsWireGuardHostTools::Options{}};
  const QString sc = QStringLiteral("C:\\Windows\\System32\\sc.exe");
  const QString icacls = QStringLiteral("C:\\Windows\\System32\\icacls.exe");
  const QString ps = QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
};
}  // namespace

TEST(WindowsWireGuardHostTools, ConfigPathAndHardeningCommandLines) {
  Rig rig;
  // The answer holds a quoted program before the config-file entry and another quoted value after
  // it. Only the text between the quotes of config-file may come back.
  rig.runner->on(rig.sc, QStringLiteral("qc"),
                 FakeProcessRunner::ok("SERVICE_NAME: wg0\r\n BINARY_PATH_NAME : \"C:\\x\\svc.exe\" "
                                       "config-file=\"C:\\ProgramData\\TarnekVPN\\wg_7.conf\" x=\"y\"\r\n"));
  auto path = observe(rig.tools.activeConfigPath());
  ASSERT_TRUE(path->done);
  EXPECT_EQ(path->get(), QStringLiteral("C:\\ProgramData\\TarnekVPN\\wg_7.conf"));
  EXPECT_EQ(rig.runner->calls[0].program, rig.sc);
  EXPECT_EQ(rig.runner->calls[0].arguments, (QStringList{QStringLiteral("qc"), QStringLiteral("wg0")}));

  auto harden = observe(rig.tools.hardenConfig(*path->get()));
  // /inheritance:r drops the inherited access entries and /grant:r replaces earlier grants for the
  // named accounts. The accounts are given as SIDs, Local System and the Administrators group,
  // because their display names change with the Windows language.
  EXPECT_EQ(rig.runner->calls[1].program, rig.icacls);
  EXPECT_EQ(rig.runner->calls[1].arguments,
            (QStringList{QStringLiteral("C:\\ProgramData\\TarnekVPN\\wg_7.conf"), QStringLiteral("/inheritance:r"),
                         QStringLiteral("/grant:r"), QStringLiteral("*S-1-5-18:F"), QStringLiteral("*S-1-5-32-544:F")}));

  // No config-file entry, or sc not startable: no path.
  for (auto answer : {FakeProcessRunner::ok("SERVICE_NAME: wg0\r\n"), FakeProcessRunner::notStarted()}) {
    // A fresh rig for each answer, with the fallback covering whatever command is run.
    Rig other;
    other.runner->fallback = answer;
    auto none = observe(other.tools.activeConfigPath());
    ASSERT_TRUE(none->done);
    EXPECT_FALSE(none->get().has_value());
  }
}

TEST(WindowsWireGuardHostTools, AdapterCountersAndNameCache) {
  Rig rig;
  // Answers are used up in this order: the first read takes the name lookup and two counters, the
  // second a single counter, the third a failing exit, and the fourth a blank lookup. The adapter
  // name carries padding, a straight apostrophe and a curly one to exercise trimming and quoting.
  rig.runner->queue = {FakeProcessRunner::ok("  wg_o'ne’x \r\n"), FakeProcessRunner::ok("1200\r\n\r\n340\r\n"),
                       FakeProcessRunner::ok("1300\n"), FakeProcessRunner::exit(1),
                       FakeProcessRunner::ok("\r\n")};
  auto first = observe(rig.tools.readAdapterCounters());
  ASSERT_TRUE(first->done);
  // The blank line between the two numbers is dropped, which leaves exactly two pieces.
  EXPECT_EQ(first->get(), (QStringList{QStringLiteral("1200"), QStringLiteral("340")}));
  EXPECT_EQ(rig.runner->calls[0].program, rig.ps);
  EXPECT_EQ(rig.runner->calls[0].arguments,
            (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
                         WindowsWireGuardHostTools::adapterLookupScript()}));
  EXPECT_EQ(rig.runner->calls[1].arguments.at(2),
            QString::fromUtf8("$s = Get-NetAdapterStatistics -Name 'wg_o''ne’’x' -ErrorAction Stop; "
                              "Write-Output $s.ReceivedBytes; Write-Output $s.SentBytes"));

  auto onePiece = observe(rig.tools.readAdapterCounters());  // name cached: one run, one piece
  EXPECT_FALSE(onePiece->get().has_value());
  // Two runs for the first read plus one for this one. A lone number is no usable result, since
  // received and sent bytes are both needed.
  EXPECT_EQ(rig.runner->calls.size(), 3u);
  auto failed = observe(rig.tools.readAdapterCounters());  // non-zero exit forgets the name
  EXPECT_FALSE(failed->get().has_value());
  EXPECT_FALSE(rig.tools.adapterName().has_value());
  // The forgotten name makes this read start with the lookup again, and a blank answer must not be
  // cached as a name.
  auto blank = observe(rig.tools.readAdapterCounters());  // lookup finds nothing
  EXPECT_FALSE(blank->get().has_value());
  EXPECT_FALSE(rig.tools.adapterName().has_value());
}

TEST(WindowsWireGuardHostTools, PowerShellQuoting) {
  // PowerShell accepts the curly and low single quotes as string delimiters just like the straight
  // one, so each of the five is doubled. The double quote has no special meaning inside a
  // single-quoted string and stays as it is.
  EXPECT_EQ(powerShellQuoted(QString::fromUtf8("a'b‘c’d‚e‛f\"g")), QString::fromUtf8("a''b‘‘c’’d‚‚e‛‛f\"g"));
}

TEST(WindowsWireGuardHostTools, StandardOptionsPurgeAndSweep) {
  QTemporaryDir dir;
  const QString temp = dir.filePath("temp");
  QDir().mkpath(temp);
  for (const char* name : {"wg_1.conf", "wg_keep.conf", "notes.txt"}) {
    QFile f(temp + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  PlatformPaths paths = PlatformPaths::under(dir.path());
  // ProgramData is reported as unset, so the temporary folder is the only one the sweep can work
  // on.
  paths.environment = [temp](const QString& name) -> std::optional<QString> {
    if (name == "SystemRoot") return QStringLiteral("D:\\Win");
    if (name == "TEMP") return temp;
    return std::nullopt;
  };
  auto runner = std::make_shared<FakeProcessRunner>();
  // Every query fails with this exit code, so the purge is expected to stop after asking about
  // each service.
  runner->fallback = FakeProcessRunner::exit(1060);
  const auto options = WindowsWireGuardHostTools::standardOptions(runner, paths);
  EXPECT_EQ(options.systemRoot, QStringLiteral("D:\\Win"));
  // The tools receive a second runner on purpose. The purge calls counted below arrive at the
  // first one, which proves that the options carry their own runner.
  WindowsWireGuardHostTools tools(std::make_shared<FakeProcessRunner>(), options);

  auto purge = observe(tools.purgeStaleService());
  ASSERT_TRUE(purge->done);
  ASSERT_EQ(runner->calls.size(), 2u);
  EXPECT_EQ(runner->calls[0].program, QStringLiteral("D:\\Win\\System32\\sc.exe"));
  EXPECT_EQ(runner->calls[0].arguments, (QStringList{"query", "wg0"}));
  EXPECT_EQ(runner->calls[1].arguments, (QStringList{"query", "WireGuardTunnel$wg0"}));

  auto sweep = observe(tools.cleanLeftoverConfigs(temp + "/WG_KEEP.conf"));
  ASSERT_TRUE(sweep->done);
  // wg_keep.conf survives although the kept path was spelled in capitals, and notes.txt was never
  // a candidate.
  EXPECT_EQ(QDir(temp).entryList(QDir::Files, QDir::Name), (QStringList{"notes.txt", "wg_keep.conf"}));
}
