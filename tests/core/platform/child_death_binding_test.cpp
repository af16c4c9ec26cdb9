#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/platform/process_runner.h"
#include "core/tunnel/desktop/process_reaper.h"
#include "support/task_probe.h"

using namespace tarnek;

namespace {

// Set in the re-run of this binary that plays the helper.
constexpr const char* kRole = "TARNEK_DEATH_BINDING_ROLE";

// Waits (at most `limitMs`) for an adopted child to end; its wait status, or nullopt.
std::optional<int> reapWithin(pid_t pid, int limitMs) {
  QDeadlineTimer deadline(limitMs);
  do {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return std::nullopt;
    QThread::msleep(5);
  } while (!deadline.hasExpired());
  return std::nullopt;
}

// This process adopts orphaned descendants for the test's length only.
struct Subreaper {
  Subreaper() { ok = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
  ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  bool ok = false;
};

}  // namespace

// The helper role: one child through the starter, one through the runner, their ids on
// standard output, then it waits to be killed.
TEST(ChildRoleDeathBinding, Helper) {
  if (qEnvironmentVariable(kRole) != QStringLiteral("helper")) GTEST_SKIP() << "helper role only";
  QtProcessStarter starter;
  auto started = tarnek::testing::waitFor(starter.start({.program = "sleep", .arguments = {"30"}}));
  ASSERT_TRUE(started);
  // The runner hands output back only at the end: its child leaves its id in a file.
  QTemporaryDir dir;
  const QString idFile = dir.filePath("run.pid");
  QtProcessRunner runner;
  auto run = tarnek::testing::observe(runner.run({.program = "/bin/sh",
                                                  .arguments = {"-c", "echo $$ > \"$0\"; exec sleep 30", idFile},
                                                  .timeLimit = Millis(60000)}));
  qint64 runChild = 0;
  QDeadlineTimer deadline(5000);
  while (runChild == 0 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QFile f(idFile);
    if (f.open(QIODevice::ReadOnly)) runChild = f.readAll().trimmed().toLongLong();
  }
  // Bound to us: we are its parent.
  ProcessReaper reaper(ProcessReaper::Options{.windows = false});
  EXPECT_TRUE(reaper.atarAlaVidaDeLaApp(runChild));
  EXPECT_TRUE(reaper.atarAlaVidaDeLaApp(started->pid()));
  ASSERT_GT(runChild, 0);
  std::printf("%lld %lld\n", static_cast<long long>(started->pid()), static_cast<long long>(runChild));
  std::fflush(stdout);
  QDeadlineTimer wait(30000);
  while (!wait.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

TEST(ChildDeathBinding, ChildrenDieWithTheirParent) {
  if (!qEnvironmentVariable(kRole).isEmpty()) GTEST_SKIP() << "parent role only";
  Subreaper subreaper;
  ASSERT_TRUE(subreaper.ok);
  QProcess helper;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kRole, "helper");
  helper.setProcessEnvironment(env);
  helper.setProcessChannelMode(QProcess::SeparateChannels);
  helper.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ChildRoleDeathBinding.Helper"});
  ASSERT_TRUE(helper.waitForStarted(5000));
  QByteArray out;
  QList<QByteArray> ids;
  QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    helper.waitForReadyRead(100);
    out += helper.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n')) {
      const QList<QByteArray> parts = line.trimmed().split(' ');
      if (parts.size() == 2 && parts[0].toLongLong() > 0 && parts[1].toLongLong() > 0) ids = parts;
    }
    if (!ids.isEmpty() || helper.state() == QProcess::NotRunning) break;
  }
  ASSERT_EQ(ids.size(), 2) << out.toStdString();
  ::kill(static_cast<pid_t>(helper.processId()), SIGKILL);
  helper.waitForFinished(5000);

  for (const QByteArray& id : ids) {
    const pid_t pid = static_cast<pid_t>(id.toLongLong());
    const std::optional<int> status = reapWithin(pid, 1000);
    if (!status) ::kill(pid, SIGKILL);  // ours now: never left running
    ASSERT_TRUE(status.has_value()) << "child " << pid << " outlived its parent";
    EXPECT_TRUE(WIFSIGNALED(*status)) << pid;
    if (WIFSIGNALED(*status)) {
      EXPECT_EQ(WTERMSIG(*status), SIGKILL) << pid;
    }
  }
}
