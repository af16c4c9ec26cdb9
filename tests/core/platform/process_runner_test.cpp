#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "core/platform/process_runner.h"

using namespace tarnek;

// Real /bin/sh children, waited for on the real event loop.
TEST(QtProcessRunner, RealChildren) {
  QtProcessRunner runner;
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
    if (!c.timedOut) {
      EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
    }
    EXPECT_EQ(r.standardOutput, c.out) << c.name;
    EXPECT_EQ(r.standardError, c.err) << c.name;
    EXPECT_EQ(r.succeeded(), c.started && !c.timedOut && c.exitCode == 0) << c.name;
    if (c.timedOut) {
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
  ProcessRequest req{.program = "/bin/sh",
                     .arguments = {"-c", "read line; printf '%s-%s' \"$TARNEK_TEST_VAR\" \"$line\""},
                     .environment = {{"TARNEK_TEST_VAR", "v1"}},
                     .standardInput = "in\n"};
  ProcessResult r = QCoro::waitFor(runner.run(req));
  EXPECT_EQ(r.standardOutput, "v1-in");
}

TEST(QtProcessStarter, LongLivedChildLinesAndTermination) {
  QtProcessStarter starter;
  auto proc = QCoro::waitFor(starter.start({.program = "/bin/sh", .arguments = {"-c", "echo one; echo two >&2; exec sleep 30"}}));
  ASSERT_TRUE(proc);
  EXPECT_GT(proc->pid(), 0);
  QStringList lines;
  int finishedCode = -99;
  auto sub = proc->outputLines.subscribe([&](const QString& l) { lines << l; });
  auto fin = proc->finished.subscribe([&](int c) { finishedCode = c; });
  for (int i = 0; i < 100 && lines.size() < 2; ++i) QCoro::waitFor(proc->waitForFinished(Millis(20)));
  EXPECT_TRUE(lines.contains("one"));
  EXPECT_TRUE(lines.contains("two"));
  EXPECT_TRUE(proc->isRunning());
  proc->kill();
  EXPECT_TRUE(QCoro::waitFor(proc->waitForFinished(Millis(5000))));
  EXPECT_FALSE(proc->isRunning());
  EXPECT_EQ(finishedCode, -1);

  auto missing = QCoro::waitFor(starter.start({.program = "/nonexistent/tarnek-no-such-tool"}));
  EXPECT_EQ(missing, nullptr);
}
