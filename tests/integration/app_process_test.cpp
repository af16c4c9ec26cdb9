/*
 * Starts the built client program as separate processes and watches from outside how copies of it
 * treat each other and leftovers of an earlier run. Each Client gets a temporary home and a list
 * of guard ports through its environment, so copies meet only when a test gives them the same
 * ports. acknowledgedOn plays a further copy and is also how the tests learn that a client has got
 * far enough in its start-up. The fixture skips the tests when the client is not built or its API
 * address is not on loopback.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <vector>

#include "core/app_environment/app_environment.h"
#include "core/config/app_config.h"
#include "core/platform/desktop/loopback_ports.h"
#include "core/platform/desktop/single_instance.h"

#include <QStandardPaths>

namespace {

using tarnek::testing::freeLoopbackPorts;
using tarnek::testing::spinUntil;

using tarnek::desktop::SingleInstanceGuard;

// Only a development build pointed at loopback may be started here.
QString whyNotStartable() {
  if (tarnek::AppEnvironment::esProduccion()) return QStringLiteral("the client is built with the production API URL");
  const QHostAddress host(QUrl(tarnek::config::apiBaseUrl()).host());
  if (host.isNull() || !host.isLoopback()) return QStringLiteral("the client's API URL is not on loopback");
  return {};
}

// The build folder from CTest, else the one this test program was built in (tests/ below it).
QString clientPath() {
  const QString dir = qEnvironmentVariable("TARNEK_BINARY_DIR");
  if (!dir.isEmpty()) return dir + QStringLiteral("/tarnekvpn");
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tarnekvpn"));
}

QStringList filesUnder(const QString& root) {
  QStringList found;
  // Hidden and System bring in dot files, sockets and the like. Directories are not listed, so the
  // empty runtime folder made by Client does not count as a created file.
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next();
  return found;
}

// One client copy with its own home and user folders, on the given guard ports.
class Client {
 public:
  Client(const std::vector<int>& ports) {
    const QString root = home_.path();
    // Starts from the test's own environment so that library paths and the like stay valid, then
    // redirects every location below into the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root);
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("XDG_CACHE_HOME", root + "/cache");
    env.insert("XDG_STATE_HOME", root + "/state");
    env.insert("XDG_RUNTIME_DIR", root + "/runtime");
    QDir(root).mkpath("runtime");
    // The runtime folder is limited to its owner, as the XDG base directory rules require.
    QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Lets the user interface start on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QStringList list;
    for (int p : ports) list << QString::number(p);
    env.insert("TARNEK_INSTANCE_PORTS", list.join(','));
    process_.setProcessEnvironment(env);
    // Error output of the client appears in the test log, while its standard output is dropped.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
  }
  ~Client() {
    // The process must have ended before home_ is removed, or it could go on writing into a folder
    // being deleted.
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();  // by the pid QProcess holds
      process_.waitForFinished(5000);
    }
  }

  void start() {
    process_.start(clientPath(), {});
    // ASSERT_TRUE needs a function that returns void, so this launch cannot be moved into the
    // constructor as it stands.
    ASSERT_TRUE(process_.waitForStarted(5000)) << process_.errorString().toStdString();
  }
  bool running() const { return process_.state() == QProcess::Running; }
  bool waitForExit(int limitMs) { return process_.waitForFinished(limitMs); }
  int exitCode() const { return process_.exitCode(); }
  QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
  QStringList createdFiles() const { return filesUnder(home_.path()); }
  QString home() const { return home_.path(); }

 private:
  // Declared before process_ and so destroyed after it.
  QTemporaryDir home_;
  QProcess process_;
};

// Says hello on `port` like a second copy would and answers whether the acknowledgement came.
bool acknowledgedOn(int port) {
  QTcpSocket socket;
  QByteArray received;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
  // No listener, or one that cannot be reached within a second, counts as not acknowledged.
  if (!socket.waitForConnected(1000)) return false;
  socket.write(SingleInstanceGuard::hello());
  const QByteArray ack = SingleInstanceGuard::acknowledgement();
  QDeadlineTimer deadline(2000);
  // TCP may deliver the answer in pieces, so reading goes on until enough bytes are there. A gap
  // of 100 ms ends the wait, and the 2 s deadline bounds a peer that sends slowly.
  while (received.size() < ack.size() && !deadline.hasExpired() && socket.waitForReadyRead(100)) {
    received += socket.readAll();
  }
  // Extra or different bytes fail as well, so another program's greeting is not taken for the
  // guard.
  return received == ack;
}

class AppProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp keeps the test body from running, so no process is started.
    if (const QString why = whyNotStartable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    if (!QFileInfo(clientPath()).isExecutable()) GTEST_SKIP() << "tarnekvpn not built at " << clientPath().toStdString();
  }
};

TEST_F(AppProcessTest, SecondCopyHandsOverAndExitsZeroWithoutCreatingAnything) {
  const auto ports = freeLoopbackPorts(3);
  Client first(ports);
  first.start();
  // The second copy may start only once the first holds the guard; otherwise either of them could
  // win.
  ASSERT_TRUE(spinUntil([&] { return acknowledgedOn(ports[0]); }, 15000)) << "first copy never took the guard";

  Client second(ports);
  second.start();
  ASSERT_TRUE(second.waitForExit(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(second.createdFiles(), QStringList{});

  // The first copy still runs, holds the guard and answers the next copy too.
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(acknowledgedOn(ports[0]));
}

TEST_F(AppProcessTest, ForeignListenersOnAllPortsLeaveTheClientRunningWithoutAGuard) {
  // All three ports are occupied by servers that accept connections but do not answer the hello.
  const auto ports = freeLoopbackPorts(3);
  std::vector<std::unique_ptr<QTcpServer>> foreign;
  for (int p : ports) {
    auto s = std::make_unique<QTcpServer>();
    ASSERT_TRUE(s->listen(QHostAddress(QHostAddress::LocalHost), quint16(p)));
    foreign.push_back(std::move(s));
  }
  Client first(ports);
  Client second(ports);
  first.start();
  second.start();
  // Three unanswered handshakes of 1 s each, then start-up goes on: both copies keep running.
  spinUntil([&] { return !first.running() || !second.running(); }, 6000);
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(second.running());
}

// A sidecar left by a crash is recorded in the private runtime folder; the next start kills it
// when it is provably ours, and only then.
TEST_F(AppProcessTest, StartUpKillsOnlyTheRecordedOrphan) {
  // Links are resolved to the real file; when sleep is not found the result is empty and the test
  // is skipped.
  const QString sleep = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath();
  if (sleep.isEmpty()) GTEST_SKIP() << "sleep is not installed";
  QTemporaryDir tools;
  QDir().mkpath(tools.filePath("bin"));
  // The copy has a path of its own, which tells its process apart from the system's sleep.
  const QString copy = tools.filePath("bin/xray");
  ASSERT_TRUE(QFile::copy(sleep, copy));
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  struct Case {
    const char* name;
    QString program;
    bool killed;
  } cases[] = {{"the recorded copy", copy, true}, {"an unrelated sleep", sleep, false}};
  for (const auto& c : cases) {
    QProcess orphan;
    // Should sleep run out its 30 s by itself, it would end normally, and the CrashExit check
    // below would notice.
    orphan.start(c.program, {QStringLiteral("30")});
    ASSERT_TRUE(orphan.waitForStarted(5000)) << c.name;
    const auto ports = freeLoopbackPorts(3);
    Client client(ports);
    const QString folder = client.home() + "/runtime/tarnekvpn";
    // The folder and the record must be in place before the client starts, since start-up is when
    // they are read.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString pidFile = folder + "/tarnek_xray.pid";
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The record is the process id, a line break and the program path. Both cases write the path
    // of the copy, so in the second the id belongs to a process running another program, and it
    // has to be spared.
    f.write(QByteArray::number(orphan.processId()) + '\n' + copy.toUtf8());
    // Closing writes out the buffered bytes, so the client finds a complete record.
    f.close();

    client.start();
    ASSERT_TRUE(spinUntil([&] { return acknowledgedOn(ports[0]); }, 15000)) << c.name;
    // The record goes in both cases, whether or not the process was killed.
    EXPECT_TRUE(spinUntil([&] { return !QFileInfo::exists(pidFile); }, 10000)) << c.name;
    if (c.killed) {
      // Its end may already have been seen while the loop spun above.
      EXPECT_TRUE(orphan.state() == QProcess::NotRunning || orphan.waitForFinished(10000)) << c.name;
      // QProcess reports CrashExit for a process ended by a signal, which separates a kill from a
      // normal end.
      EXPECT_EQ(orphan.exitStatus(), QProcess::CrashExit) << c.name;
    } else {
      // waitForFinished returns false when the time is up, so false here means that the process is
      // still alive.
      EXPECT_FALSE(orphan.waitForFinished(300)) << c.name;
      EXPECT_EQ(orphan.state(), QProcess::Running) << c.name;
    }
    // Ends the spared process; for one that has already ended this does nothing.
    orphan.kill();
    orphan.waitForFinished(5000);
  }
}

}  // namespace
