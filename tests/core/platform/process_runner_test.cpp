/*
 * Runs real children through QtProcessRunner, which awaits one run and returns its result, and
 * QtProcessStarter, which hands back a live process with signals for output and finish. The simple
 * tests cover output, exit codes, environment and input. The others have scripts report the ids of
 * their descendants, then look in /proc to see that a time limit, kill(), dropping the process or
 * a cancel ended the whole family. Waits on a child turn the event loop, because its output and
 * end are reported there.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QCoro/QCoroTask>

#include "core/platform/process_runner.h"
#include "support/task_probe.h"

using namespace tarnek;

// Real /bin/sh children, waited for on the real event loop.
TEST(QtProcessRunner, RealChildren) {
  QtProcessRunner runner;
  // In the argv case sh takes the argument after the script as $0, so "a b;c" must come back
  // whole; joined into a shell line, it would be split at the space and the semicolon.
  struct Case {
    const char* name;
    QStringList args;
    Millis limit;
    bool started;
    bool timedOut;
    int exitCode;
    QByteArray out;
    QByteArray err;
  } cases[] = {
      {"output and exit 0", {"-c", "printf 'hello'; printf 'oops' >&2"}, Millis(5000), true, false, 0, "hello", "oops"},
      {"exit code", {"-c", "exit 3"}, Millis(5000), true, false, 3, "", ""},
      {"argv is not a shell line", {"-c", "printf '%s' \"$0\"", "a b;c"}, Millis(5000), true, false, 0, "a b;c", ""},
      {"time limit kills", {"-c", "sleep 30"}, Millis(200), true, true, -1, "", ""},
  };
  for (const auto& c : cases) {
    ProcessRequest req{.program = "/bin/sh", .arguments = c.args, .timeLimit = c.limit};
    const auto start = std::chrono::steady_clock::now();
    ProcessResult r = QCoro::waitFor(runner.run(req));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.started, c.started) << c.name;
    EXPECT_EQ(r.timedOut, c.timedOut) << c.name;
    // A run that was killed has no exit code of its own, so the table's -1 is not compared.
    if (!c.timedOut) {
      EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
    }
    EXPECT_EQ(r.standardOutput, c.out) << c.name;
    EXPECT_EQ(r.standardError, c.err) << c.name;
    EXPECT_EQ(r.succeeded(), c.started && !c.timedOut && c.exitCode == 0) << c.name;
    if (c.timedOut) {
      // A loose bound for slow machines: the limit is 200 ms and the sleep 30 s, so finishing
      // under 10 s still proves that the child was cut short.
      EXPECT_LT(took, std::chrono::seconds(10)) << c.name;
    }
  }
}

TEST(QtProcessRunner, MissingProgramIsAFailedRun) {
  QtProcessRunner runner;
  ProcessResult r = QCoro::waitFor(runner.run({.program = "/nonexistent/tarnek-no-such-tool", .arguments = {"x"}}));
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.succeeded());
}

TEST(QtProcessRunner, EnvironmentAndStandardInput) {
  QtProcessRunner runner;
  // The newline lets the shell's read complete and is not part of the value, hence v1-in.
  ProcessRequest req{.program = "/bin/sh",
                     .arguments = {"-c", "read line; printf '%s-%s' \"$TARNEK_TEST_VAR\" \"$line\""},
                     .environment = {{"TARNEK_TEST_VAR", "v1"}},
                     .standardInput = "in\n"};
  ProcessResult r = QCoro::waitFor(runner.run(req));
  EXPECT_EQ(r.standardOutput, "v1-in");
}

TEST(QtProcessStarter, LongLivedChildLinesAndTermination) {
  QtProcessStarter starter;
  // The second line goes to standard error but is expected in outputLines as well. The exec turns
  // the shell itself into sleep, so the pid stays that of the one child.
  auto proc = QCoro::waitFor(starter.start({.program = "/bin/sh", .arguments = {"-c", "echo one; echo two >&2; exec sleep 30"}}));
  ASSERT_TRUE(proc);
  EXPECT_GT(proc->pid(), 0);
  QStringList lines;
  // A start value that differs from the -1 expected after a kill, so a finish signal that never
  // came would show.
  int finishedCode = -99;
  auto sub = proc->outputLines.subscribe([&](const QString& l) { lines << l; });
  auto fin = proc->finished.subscribe([&](int c) { finishedCode = c; });
  // Each wait turns the event loop for up to 20 ms, about 2 s in total, and the loop stops once
  // both lines are in. Their order is not checked, since they travel through separate streams.
  for (int i = 0; i < 100 && lines.size() < 2; ++i) QCoro::waitFor(proc->waitForFinished(Millis(20)));
  EXPECT_TRUE(lines.contains("one"));
  EXPECT_TRUE(lines.contains("two"));
  EXPECT_TRUE(proc->isRunning());
  proc->kill();
  EXPECT_TRUE(QCoro::waitFor(proc->waitForFinished(Millis(5000))));
  EXPECT_FALSE(proc->isRunning());
  EXPECT_EQ(finishedCode, -1);

  // A program that cannot be started gives a null process, where the runner gives a result with
  // started false.
  auto missing = QCoro::waitFor(starter.start({.program = "/nonexistent/tarnek-no-such-tool"}));
  EXPECT_EQ(missing, nullptr);
}

namespace {

// True once `pid` is gone or a zombie (killed, waiting for whoever adopted it to reap it).
bool gone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  // The stat line reads like "42 (sleep) Z 1". The name may itself hold spaces or brackets, so the
  // last bracket is the one to trust; here it is at index 9 and the state letter two further on,
  // at 11.
  const qsizetype close = text.lastIndexOf(')');
  // No bracket means that nothing could be read, as when the process vanished after the open.
  return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Sleeps between polls without turning the event loop, so the kill must already have been sent.
// The final check catches a process that ended just as the time ran out.
bool goneWithin(qint64 pid, int ms) {
  QDeadlineTimer deadline(ms);
  while (!gone(pid) && !deadline.hasExpired()) QThread::msleep(10);
  return gone(pid);
}

// The ids a script printed as "bg <pid>" and "fg <pid>".
std::vector<qint64> printedIds(const QByteArray& out) {
  std::vector<qint64> ids;
  for (const QByteArray& line : out.split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    // Skips anything that is not a tag and a number, including the empty piece after the last
    // newline.
    if (parts.size() == 2 && (parts[0] == "bg" || parts[0] == "fg")) ids.push_back(parts[1].toLongLong());
  }
  return ids;
}

// A background job and a foreground grandchild, both of which outlive the shell unless killed.
const QStringList kFamily{"-c", "sleep 30 & echo bg $!; sh -c 'echo fg $$; exec sleep 30'"};

}  // namespace

TEST(QtProcessRunner, TimeLimitKillsEverythingTheRunStarted) {
  QtProcessRunner runner;
  // The 300 ms must be long enough for the script to print both ids. Output collected before the
  // kill is still returned, and that is where the ids come from.
  ProcessResult r = QCoro::waitFor(runner.run({.program = "/bin/sh", .arguments = kFamily, .timeLimit = Millis(300)}));
  EXPECT_TRUE(r.timedOut);
  const auto ids = printedIds(r.standardOutput);
  ASSERT_EQ(ids.size(), 2u) << r.standardOutput.toStdString();
  for (qint64 id : ids) EXPECT_TRUE(goneWithin(id, 2000)) << "survivor " << id;
}

// A started child's family ends with kill() and with the owner dropping it.
TEST(QtProcessStarter, KillAndDropEndTheWholeGroup) {
  for (const bool viaKill : {true, false}) {
    QtProcessStarter starter;
    auto proc = QCoro::waitFor(starter.start({.program = "/bin/sh", .arguments = kFamily}));
    ASSERT_TRUE(proc);
    QByteArray out;
    auto sub = proc->outputLines.subscribe([&](const QString& l) { out += l.toUtf8() + '\n'; });
    // At most 250 waits of 20 ms, about 5 s; killing earlier could leave a descendant whose id was
    // never learned.
    for (int i = 0; i < 250 && printedIds(out).size() < 2; ++i) QCoro::waitFor(proc->waitForFinished(Millis(20)));
    const auto ids = printedIds(out);
    ASSERT_EQ(ids.size(), 2u) << out.toStdString();
    if (viaKill) {
      proc->kill();
      EXPECT_TRUE(QCoro::waitFor(proc->waitForFinished(Millis(5000))));
    } else {
      // The subscription is let go before the process whose signal it listens to.
      sub.reset();
      proc.reset();
    }
    for (qint64 id : ids) EXPECT_TRUE(goneWithin(id, 2000)) << (viaKill ? "kill" : "drop") << ": survivor " << id;
  }
}

// A waiter still pending when the owner drops the child resumes without touching the freed object.
TEST(QtProcessStarter, DroppingTheChildWhileAWaitIsPending) {
  QtProcessStarter starter;
  auto proc = QCoro::waitFor(starter.start({.program = "/bin/sh", .arguments = {"-c", "exec sleep 30"}}));
  ASSERT_TRUE(proc);
  // The wait allows 10 s but the loop below gives up after 5 s, so a finished wait must come from
  // the drop and not from its own time limit.
  auto wait = tarnek::testing::observe(proc->waitForFinished(Millis(10000)));
  EXPECT_FALSE(wait->done);
  proc.reset();
  QDeadlineTimer deadline(5000);
  while (!wait->done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(wait->done);
  EXPECT_TRUE(wait->get()) << "the owner killed the child";
}

// An owner ending its runs: two in flight sharing one RunCancel end at once with their whole
// families, their coroutines complete without another loop turn, and a later run never starts.
TEST(QtProcessRunner, CancelEndsRunsInFlightAndLaterOnes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QtProcessRunner runner;
  auto cancel = std::make_shared<RunCancel>();
  std::vector<QString> files;
  std::vector<std::shared_ptr<tarnek::testing::TaskProbe<ProcessResult>>> runs;
  for (int i = 0; i < 2; ++i) {
    files.push_back(dir.filePath(QStringLiteral("ids%1").arg(i)));
    // The ids go to files because a run's output is not available until it ends. The inner script
    // stands in double quotes, so its dollar signs are escaped; otherwise the outer shell would
    // put in its own id.
    const QString script = QStringLiteral("sleep 30 & echo bg $! >> '%1'; sh -c \"echo fg \\$\\$ >> '%1'; exec sleep 30\"")
                               .arg(files.back());
    runs.push_back(tarnek::testing::observe(
        runner.run({.program = "/bin/sh", .arguments = {"-c", script}, .timeLimit = Millis(60000), .cancel = cancel})));
  }
  auto idsIn = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? printedIds(f.readAll()) : std::vector<qint64>{};
  };
  QDeadlineTimer deadline(5000);
  while ((idsIn(files[0]).size() < 2 || idsIn(files[1]).size() < 2) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  std::vector<qint64> ids = idsIn(files[0]);
  for (qint64 id : idsIn(files[1])) ids.push_back(id);
  ASSERT_EQ(ids.size(), 4u);
  // Both runs must still be going, or the cancel below would prove nothing.
  ASSERT_FALSE(runs[0]->done || runs[1]->done);

  // The waiting coroutines resume on the stack of this call, so whatever they touch must be in
  // order before it is made.
  cancel->cancel();
  for (const auto& run : runs) {
    ASSERT_TRUE(run->done) << "completed inside cancel()";
    EXPECT_TRUE(run->get().cancelled);
    EXPECT_FALSE(run->get().timedOut);
    EXPECT_FALSE(run->get().succeeded());
  }
  for (qint64 id : ids) EXPECT_TRUE(goneWithin(id, 2000)) << "survivor " << id;

  // A RunCancel stays cancelled once used. The marker file would exist if the shell had run even
  // briefly, which the result's flags alone could not rule out.
  const QString marker = dir.filePath(QStringLiteral("ran"));
  ProcessResult later = QCoro::waitFor(
      runner.run({.program = "/bin/sh", .arguments = {"-c", "touch '" + marker + "'"}, .cancel = cancel}));
  EXPECT_TRUE(later.cancelled);
  EXPECT_FALSE(later.started);
  EXPECT_FALSE(QFile::exists(marker));
}

// Children start from the event-loop thread only: the death signal follows the forking thread.
TEST(QtProcessRunner, RefusesToStartOffTheEventLoopThread) {
  std::optional<ProcessResult> run;
  std::shared_ptr<RunningProcess> started;
  // Tells a null answer from no answer at all, since started is null to begin with.
  bool startedAnswered = false;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    QtProcessRunner runner;
    run = QCoro::waitFor(runner.run({.program = "/bin/true"}));
    QtProcessStarter starter;
    started = QCoro::waitFor(starter.start({.program = "/bin/sleep", .arguments = {"30"}}));
    startedAnswered = true;
  }));
  worker->start();
  // Waiting for the thread to end comes before reading the variables it wrote, which is why they
  // need no lock.
  ASSERT_TRUE(worker->wait(10000));
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->started);
  EXPECT_TRUE(startedAnswered);
  EXPECT_EQ(started, nullptr);
}
