#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// The threads of this process, less QtDBus's own: it serves every bus connection until the
// library's clean-up at exit and never runs OpenSSL.
qsizetype threadCount() {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  qsizetype count = 0;
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "QDBusConnection") continue;
    ++count;
  }
  return count;
}

// A finished QThread has returned from wait() before its system thread has run the thread-exit
// hooks of the libraries it used. Leaving first would let OpenSSL's at-exit clean-up drop the
// hook that frees such a thread's error queue and random generators, which the leak checker
// then reports. Waits (bounded) until the threads the tests started are gone.
void awaitThreadsEnded(qsizetype atStart) {
  QDeadlineTimer deadline(2000);
  while (threadCount() > atStart && !deadline.hasExpired()) QThread::msleep(5);
}

}  // namespace

// GoogleTest on a Qt event loop: tests drive it through ManualScheduler or QCoro::waitFor.
int main(int argc, char** argv) {
  // The fixed environment of every test, also when a test program is started by hand. (Test
  // discovery hands CTest only the first entry of a list-valued ENVIRONMENT.)
  const std::pair<const char*, const char*> defaults[] = {
      {"TZ", "America/Bogota"}, {"LC_ALL", "C.UTF-8"}, {"QT_QPA_PLATFORM", "offscreen"}};
  for (const auto& [name, value] : defaults)
    if (!qEnvironmentVariableIsSet(name)) qputenv(name, value);
  tzset();
  const qsizetype threadsAtStart = threadCount();
  int rc = 0;
  {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  awaitThreadsEnded(threadsAtStart);
  return rc;
}
