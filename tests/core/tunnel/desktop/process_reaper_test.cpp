/*
 * Checks that helper processes are tied to the app's lifetime and that a leftover one is killed
 * only when the PID file proves it is ours. The Windows half drives ProcessReaper through
 * FakeWin32 and a fake tasklist, counting handles opened and closed. The Linux half starts real
 * sleep processes, one of them from a copy named xray, so the image path can be compared for real.
 * In both halves a test writes a record of id and path, runs the orphan check, then looks at the
 * answer, the process and the file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include "core/tunnel/desktop/process_reaper.h"
#include "support/fake_process_runner.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

const QString kTasklist = QStringLiteral("C:\\Windows\\System32\\tasklist.exe");
const QString kRecorded = QStringLiteral("C:\\Program Files\\TarnekVPN\\bin\\xray.exe");

// Counts every Win32 call; handles are small integers.
struct FakeWin32 {
  int jobsMade = 0;
  // Zero stands for a job that could not be created.
  std::uintptr_t jobAnswer = 77;
  std::optional<bool> assignAnswer = true;  // nullopt: the call throws
  // The path reported for a queried process; nullopt means it could not be read.
  std::optional<QString> image = kRecorded;
  // Ids passed to either open call. The orphan test compares its size with that of closed to find
  // a leaked handle.
  std::vector<qint64> opened;
  std::vector<std::uintptr_t> closed;
  int terminated = 0;

  // The callbacks point into this object, so it must stay in place and outlive the reaper. The two
  // ways of opening a process give different handles, 5 and 9, so using one where the other is
  // needed fails an expectation.
  ProcessReaper::Win32 calls() {
    ProcessReaper::Win32 w;
    w.createKillOnCloseJob = [this] {
      ++jobsMade;
      return jobAnswer;
    };
    w.openForJob = [this](qint64 pid) -> std::uintptr_t {
      opened.push_back(pid);
      return 5;
    };
    w.assignToJob = [this](std::uintptr_t job, std::uintptr_t process) {
      EXPECT_EQ(job, jobAnswer);
      EXPECT_EQ(process, 5u);
      if (!assignAnswer) throw std::runtime_error("assign");
      return *assignAnswer;
    };
    w.openForQueryAndTerminate = [this](qint64 pid) -> std::uintptr_t {
      opened.push_back(pid);
      return 9;
    };
    w.imagePath = [this](std::uintptr_t process) {
      EXPECT_EQ(process, 9u);
      return image;
    };
    w.terminate = [this](std::uintptr_t process) {
      EXPECT_EQ(process, 9u);
      ++terminated;
      return true;
    };
    w.closeHandle = [this](std::uintptr_t handle) { closed.push_back(handle); };
    return w;
  }
};

// Members are destroyed in reverse order, so the reaper goes first, while the runner, the fake
// calls and the folder it uses still exist.
struct WindowsRig {
  QTemporaryDir dir;
  FakeWin32 win;
  std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
  std::unique_ptr<ProcessReaper> reaper;

  WindowsRig() {
    ProcessReaper::Options o;
    o.runner = runner;
    o.paths = PlatformPaths::under(dir.path());
    o.windows = true;
    o.win32 = win.calls();
    reaper = std::make_unique<ProcessReaper>(o);
  }
};

template <class T>
T await(QCoro::Task<T> task) {
  return waitFor(std::move(task), 10000);
}

}  // namespace

TEST(ProcessReaperWindows, JobMadeAtMostOnceAlsoAfterAFailure) {
  WindowsRig failed;
  // Changed after the reaper was built, yet it takes effect, because the job is made on the first
  // binding and not in the constructor.
  failed.win.jobAnswer = 0;
  EXPECT_FALSE(failed.reaper->atarAlaVidaDeLaApp(100));
  EXPECT_FALSE(failed.reaper->atarAlaVidaDeLaApp(101));
  // The failure is remembered: the second binding neither tries again nor opens the process.
  EXPECT_EQ(failed.win.jobsMade, 1);
  EXPECT_TRUE(failed.win.opened.empty());

  WindowsRig ok;
  EXPECT_TRUE(ok.reaper->atarAlaVidaDeLaApp(100));
  EXPECT_TRUE(ok.reaper->atarAlaVidaDeLaApp(101));
  EXPECT_EQ(ok.win.jobsMade, 1);
  EXPECT_EQ(ok.win.opened, (std::vector<qint64>{100, 101}));
  // Only the two process handles are closed. The job handle, 77, must stay open, since closing the
  // last handle of a kill-on-close job ends the processes in it.
  EXPECT_EQ(ok.win.closed, (std::vector<std::uintptr_t>{5, 5}));
}

TEST(ProcessReaperWindows, ProcessHandleClosedOnAFailedAssignment) {
  // The first value makes the assignment return false, the second makes it throw. The exception
  // must not reach the caller, and the process handle has to be closed on both paths.
  for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    WindowsRig rig;
    rig.win.assignAnswer = answer;
    EXPECT_FALSE(rig.reaper->atarAlaVidaDeLaApp(100));
    EXPECT_EQ(rig.win.closed, std::vector<std::uintptr_t>{5});
  }
}

struct OrphanCase {
  const char* name;
  // Raw file content: the id on the first line, the image path on the second.
  QByteArray pidFile;
  ProcessResult tasklist;
  std::optional<QString> image;
  bool killed;
  // False for records that are rejected from their content alone, before a process is started to
  // check them.
  bool asksTasklist;
};
// GoogleTest finds this overload by argument-dependent lookup and shows the case name in its
// output instead of the bytes of the struct.
void PrintTo(const OrphanCase& c, std::ostream* os) { *os << c.name; }

class ProcessReaperWindowsOrphan : public ::testing::TestWithParam<OrphanCase> {};

// Writes one record and runs the orphan check on it. The file must be gone afterwards whatever the
// verdict, so the next start does not judge the same record again.
TEST_P(ProcessReaperWindowsOrphan, KilledOnlyWhenProvablyOurs) {
  const OrphanCase& c = GetParam();
  WindowsRig rig;
  rig.win.image = c.image;
  rig.runner->fallback = c.tasklist;
  const QString pidFile = rig.reaper->fichaPidPorDefecto();
  ASSERT_EQ(pidFile, rig.dir.filePath("runtime/tarnek_xray.pid"));
  QFile f(pidFile);
  // Opening for writing creates no folders, so the runtime folder must already exist once the
  // reaper and its paths are set up.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(c.pidFile);
  f.close();

  EXPECT_EQ(await(rig.reaper->matarSidecarHuerfano()), c.killed);
  EXPECT_FALSE(QFileInfo::exists(pidFile));
  EXPECT_EQ(rig.win.terminated, c.killed ? 1 : 0);
  // Every handle opened is closed.
  EXPECT_EQ(rig.win.closed.size(), rig.win.opened.size());
  ASSERT_EQ(rig.runner->calls.size(), c.asksTasklist ? 1u : 0u);
  if (c.asksTasklist) {
    EXPECT_EQ(rig.runner->calls[0].program, kTasklist);
    // The filter asks for the recorded id alone, as CSV without a header row, so a match can be
    // read from the fields of a line.
    EXPECT_EQ(rig.runner->calls[0].arguments, (QStringList{"/FI", "PID eq 4242", "/FO", "CSV", "/NH"}));
  }
}

// The memory field has a comma inside its quotes, so splitting at every comma would give six
// pieces for five fields. The name and the id come before it.
const ProcessResult kXrayLine = FakeProcessRunner::ok("\"xray.exe\",\"4242\",\"Console\",\"1\",\"18,312 K\"\r\n");

// The first row is the one that leads to a kill; the others each break a link in the proof.
// "notxray.exe" contains the wanted name and "14242" the wanted id, so whole fields must be
// compared. The reused id passes tasklist and is stopped only by its image path. The last five
// rows are malformed records and stop before tasklist is run.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessReaperWindowsOrphan,
    ::testing::Values(
        OrphanCase{"ours: same image ignoring case and slashes", "4242\r\n" + kRecorded.toUtf8() + "\r\n", kXrayLine,
                   QStringLiteral("c:/program files/TARNEKVPN/bin/XRAY.EXE"), true, true},
        OrphanCase{"no such task", "4242\n" + kRecorded.toUtf8(),
                   FakeProcessRunner::ok("INFO: No tasks are running which match the specified criteria.\r\n"),
                   kRecorded, false, true},
        OrphanCase{"another program", "4242\n" + kRecorded.toUtf8(),
                   FakeProcessRunner::ok("\"notxray.exe\",\"4242\",\"Console\",\"1\",\"9,100 K\"\r\n"), kRecorded,
                   false, true},
        OrphanCase{"xray.exe under another id", "4242\n" + kRecorded.toUtf8(),
                   FakeProcessRunner::ok("\"xray.exe\",\"14242\",\"Console\",\"1\",\"9,100 K\"\r\n"), kRecorded,
                   false, true},
        OrphanCase{"a reused id whose image is another xray.exe", "4242\n" + kRecorded.toUtf8(), kXrayLine,
                   QStringLiteral("C:\\Users\\ana\\Downloads\\xray.exe"), false, true},
        OrphanCase{"image unreadable", "4242\n" + kRecorded.toUtf8(), kXrayLine, std::nullopt, false, true},
        OrphanCase{"only an id", "1234", kXrayLine, kRecorded, false, false},
        OrphanCase{"id zero", "0\n" + kRecorded.toUtf8(), kXrayLine, kRecorded, false, false},
        OrphanCase{"negative id", "-4242\n" + kRecorded.toUtf8(), kXrayLine, kRecorded, false, false},
        OrphanCase{"not a number", "x42\n" + kRecorded.toUtf8(), kXrayLine, kRecorded, false, false},
        OrphanCase{"empty path", "4242\n  ", kXrayLine, kRecorded, false, false}));

// The name must match as a whole field, ignoring case: a longer name such as xray.exe.bak is
// refused, and so is a message that merely mentions xray.exe.
TEST(ProcessReaper, TasklistLines) {
  EXPECT_TRUE(ProcessReaper::tasklistNamesXray("\"xray.exe\",\"7\",\"Console\",\"1\",\"1 K\"\r\n", 7));
  EXPECT_TRUE(ProcessReaper::tasklistNamesXray("\"XRAY.EXE\",\"7\",\"Console\",\"1\",\"1 K\"\r\n", 7));
  EXPECT_FALSE(ProcessReaper::tasklistNamesXray("\"xray.exe.bak\",\"7\",\"Console\",\"1\",\"1 K\"\r\n", 7));
  EXPECT_FALSE(ProcessReaper::tasklistNamesXray("INFO: xray.exe is not running\r\n", 7));
}

// ---- Linux: real processes --------------------------------------------------------------------

namespace {

// A real child process that sleeps for 30 seconds, longer than the 5 second waits used here, so it
// does not end by itself in the middle of a check. The destructor kills and reaps it, so a failed
// test leaves no process behind.
class Sleeper {
 public:
  explicit Sleeper(const QString& program) {
    process_.start(program, {QStringLiteral("30")});
    process_.waitForStarted(5000);
  }
  ~Sleeper() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  qint64 pid() const { return process_.processId(); }
  bool running() const { return process_.state() == QProcess::Running; }
  // True when it ended within the limit, killed by SIGKILL.
  bool killedWithin(int ms) {
    // Qt reports CrashExit for a child ended by a signal and NormalExit for one that exits by
    // itself, so a sleep that simply ran out does not count as killed.
    return process_.waitForFinished(ms) && process_.exitStatus() == QProcess::CrashExit;
  }
  QProcess& process() { return process_; }

 private:
  QProcess process_;
};

// Resolves links to the real file, since /bin or the program itself may be a link. If the search
// path has no sleep, /bin/sleep is assumed.
QString sleepProgram() {
  const QString found = QStandardPaths::findExecutable(QStringLiteral("sleep"));
  return found.isEmpty() ? QStringLiteral("/bin/sleep") : QFileInfo(found).canonicalFilePath();
}

struct LinuxRig {
  QTemporaryDir dir;
  QString copy;  // <tmp>/bin/xray, a copy of sleep
  std::unique_ptr<ProcessReaper> reaper;

  LinuxRig() {
    QDir().mkpath(dir.filePath("bin"));
    copy = dir.filePath("bin/xray");
    // A copy gives the process an image path of its own ending in xray, while the original sleep
    // serves as an unrelated program with the same content.
    QFile::copy(sleepProgram(), copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ProcessReaper::Options o;
    o.paths = PlatformPaths::under(dir.path());
    // No runner and no Win32 calls are supplied, so the Linux checks have to work without them.
    o.windows = false;
    reaper = std::make_unique<ProcessReaper>(o);
  }
  QString pidFile() const { return reaper->fichaPidPorDefecto(); }
  // The file is flushed and closed when f goes out of scope, so the content is on disk before the
  // reaper is asked to read it.
  void plant(const QByteArray& content) const {
    QFile f(pidFile());
    f.open(QIODevice::WriteOnly);
    f.write(content);
  }
};

QByteArray record(qint64 pid, const QString& path) { return QByteArray::number(pid) + '\n' + path.toUtf8(); }

}  // namespace

// The answer is true only for a direct child of this process. Id 1, id 0 and the test's own parent
// are not children, so nothing can be promised about their lifetime.
TEST(ProcessReaperLinux, BoundExactlyWhenWeAreTheParent) {
  LinuxRig rig;
  Sleeper child(sleepProgram());
  ASSERT_TRUE(child.running());
  EXPECT_TRUE(rig.reaper->atarAlaVidaDeLaApp(child.pid()));
  EXPECT_FALSE(rig.reaper->atarAlaVidaDeLaApp(1));
  EXPECT_FALSE(rig.reaper->atarAlaVidaDeLaApp(0));
  EXPECT_FALSE(rig.reaper->atarAlaVidaDeLaApp(::getppid()));
}

TEST(ProcessReaperLinux, PidFileWrittenOwnerOnlyAndForgotten) {
  LinuxRig rig;
  await(rig.reaper->anotarSidecar(4242, rig.copy));
  QFile f(rig.pidFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), record(4242, rig.copy));
  // None of the group and other read or write bits may be set.
  EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
  f.close();
  await(rig.reaper->olvidarSidecar());
  // The file has to be gone at this point, or the last check could not tell a refused write from
  // an old file left in place.
  EXPECT_FALSE(QFileInfo::exists(rig.pidFile()));
  // A path with a line break would corrupt the file: nothing is written.
  await(rig.reaper->anotarSidecar(4242, rig.copy + "\n1"));
  EXPECT_FALSE(QFileInfo::exists(rig.pidFile()));
}

// Runs the copy and a plain sleep side by side and plants a record about one of them or about
// neither. The contents are built by functions because the ids are known only once the processes
// run. Zero and negative ids matter because POSIX kill takes them as a process group or, for -1,
// as every process it may signal.
TEST(ProcessReaperLinux, OrphanTable) {
  struct Case {
    const char* name;
    std::function<QByteArray(LinuxRig&, Sleeper& copy, Sleeper& plain, qint64 exited)> content;
    bool result;
    bool copyKilled;
  } cases[] = {
      {"the copy's id and path", [](LinuxRig& r, Sleeper& c, Sleeper&, qint64) { return record(c.pid(), r.copy); },
       true, true},
      {"the copy's id with surrounding blanks",
       [](LinuxRig& r, Sleeper& c, Sleeper&, qint64) { return " " + record(c.pid(), r.copy) + "\r\n"; }, true, true},
      {"the copy with another path",
       [](LinuxRig& r, Sleeper& c, Sleeper&, qint64) { return record(c.pid(), r.dir.filePath("other/xray")); }, false,
       false},
      {"a plain sleep under the copy's path",
       [](LinuxRig& r, Sleeper&, Sleeper& p, qint64) { return record(p.pid(), r.copy); }, false, false},
      {"only an id", [](LinuxRig&, Sleeper&, Sleeper&, qint64) { return QByteArray("1234"); }, false, false},
      {"id zero", [](LinuxRig& r, Sleeper&, Sleeper&, qint64) { return record(0, r.copy); }, false, false},
      {"negative id", [](LinuxRig& r, Sleeper&, Sleeper&, qint64) { return record(-1, r.copy); }, false, false},
      {"an exited process", [](LinuxRig& r, Sleeper&, Sleeper&, qint64 gone) { return record(gone, r.copy); }, false,
       false},
  };
  for (const auto& c : cases) {
    LinuxRig rig;
    Sleeper copy(rig.copy);
    Sleeper plain(sleepProgram());
    ASSERT_TRUE(copy.running() && plain.running()) << c.name;
    qint64 exited = 0;
    {
      // Started from the same copy and ended by its destructor at the close of this block. Its
      // record has the right path and an id that was once real, so only the fact that it has
      // exited speaks against a kill.
      Sleeper gone(rig.copy);
      exited = gone.pid();
    }
    rig.plant(c.content(rig, copy, plain, exited));
    EXPECT_EQ(await(rig.reaper->matarSidecarHuerfano()), c.result) << c.name;
    EXPECT_FALSE(QFileInfo::exists(rig.pidFile())) << c.name;
    // An expected kill gets up to 5 seconds but returns as soon as the process ends. A process
    // that should survive is watched for the full 50 ms, which keeps the six such rows at about
    // 300 ms together.
    EXPECT_EQ(copy.killedWithin(c.copyKilled ? 5000 : 50), c.copyKilled) << c.name;
    EXPECT_TRUE(plain.running()) << c.name;
  }
}

TEST(ProcessReaperLinux, APidFileLinkIsNotFollowed) {
  LinuxRig rig;
  Sleeper copy(rig.copy);
  const QString target = rig.dir.filePath("elsewhere.pid");
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The record itself would justify a kill, as it names the running copy and its true path. The
  // link is therefore the only reason for the false answer below.
  f.write(record(copy.pid(), rig.copy));
  f.close();
  ASSERT_TRUE(QFile::link(target, rig.pidFile()));
  EXPECT_FALSE(await(rig.reaper->matarSidecarHuerfano()));
  // exists() follows links and would also be false for a dangling one, so the link itself is
  // checked separately. The target must survive: the link is removed, not the file it points to.
  EXPECT_FALSE(QFileInfo(rig.pidFile()).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(rig.pidFile()));
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_TRUE(copy.running());
  // No PID file at all: nothing to do.
  EXPECT_FALSE(await(rig.reaper->matarSidecarHuerfano()));
}
