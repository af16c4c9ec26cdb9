/*
 * Ties sidecars to the client's life and, for the case where a crash defeats that, kills a
 * recorded one at a later start. anotarSidecar() writes the record, olvidarSidecar() removes it,
 * and matarSidecarHuerfano() reads it, removes it and asks esNuestroXray and then matarPid, both
 * replaceable, before a process dies. Process ids get reused, so the default kill checks the
 * program's identity again on the handle or pidfd it kills through. Errors end in false or are
 * ignored, since none of this may stop the client.
 */
#include "core/tunnel/desktop/process_reaper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/storage/atomic_file.h"
#include "core/utils/logger.h"

#ifdef Q_OS_WIN
#include "core/platform/windows/job_object.h"
#include "core/platform/windows/process_image.h"
#endif

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tarnek {

namespace {

// Bounds the read of /proc/<pid>/stat as well as that of the PID file.
constexpr qint64 kPidFileLimit = 4096;
// Linux adds this to the /proc/<pid>/exe target once the running file was removed or replaced, as
// an update may do.
const QString kDeletedSuffix = QStringLiteral(" (deleted)");

// Closes a Win32 handle when it goes, whatever happened in between.
class HandleCloser {
 public:
  // Keeps a reference to the call table, which has to outlive this object; both users pass the
  // reaper's own options.
  HandleCloser(const ProcessReaper::Win32& win, std::uintptr_t handle) : win_(win), handle_(handle) {}
  ~HandleCloser() {
    // An exception leaving a destructor would end the program, so a throwing closeHandle is
    // swallowed.
    try {
      if (handle_ && win_.closeHandle) win_.closeHandle(handle_);
    } catch (...) {
    }
  }
  // A copy would close the same handle twice.
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;

 private:
  const ProcessReaper::Win32& win_;
  std::uintptr_t handle_;
};

#ifdef Q_OS_LINUX
std::optional<qint64> parentOf(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = stat.read(kPidFileLimit);
  // "<pid> (<comm>) <state> <ppid> ...": the command name may itself hold ")" or spaces.
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  // Counting starts after the last ")": "42 (a) b) S 7 ..." leaves "S 7 ...", so field 0 is the
  // state and field 1 the parent, 7.
  const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
  if (fields.size() < 2) return std::nullopt;
  bool ok = false;
  const qint64 parent = fields[1].toLongLong(&ok);
  if (!ok) return std::nullopt;
  return parent;
}

std::optional<QString> executableOf(qint64 pid) {
  const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid));
  QByteArray target(4096, '\0');
  const ssize_t n = ::readlink(link.constData(), target.data(), static_cast<size_t>(target.size()));
  // readlink cuts a long target without an error, so a result filling the whole buffer may be
  // incomplete and counts as a failure. It adds no terminator either, hence the truncate to the
  // returned length.
  if (n <= 0 || n >= target.size()) return std::nullopt;
  target.truncate(n);
  return QFile::decodeName(target);
}

// Raw system calls need no libc wrapper. Both give -1 on failure, also on a kernel that lacks
// them, and callers then treat the process as not killable.
int pidfdOpen(qint64 pid) { return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)); }
int pidfdSignal(int fd, int signal) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0)); }
#endif

// A line feed in the path would break the two-line PID file, so paths with control characters are
// not recorded.
bool hasControlCharacters(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  }
  return false;
}

}  // namespace

ProcessReaper::Win32 ProcessReaper::Win32::system() {
  Win32 w;
#ifdef Q_OS_WIN
  w.createKillOnCloseJob = [] { return win::createKillOnCloseJob(); };
  w.openForJob = [](qint64 pid) { return win::openProcessForJob(static_cast<unsigned long>(pid)); };
  w.assignToJob = [](std::uintptr_t job, std::uintptr_t process) { return win::assignProcessToJob(job, process); };
  w.openForQueryAndTerminate = [](qint64 pid) {
    return win::openProcessForQueryAndTerminate(static_cast<unsigned long>(pid));
  };
  w.imagePath = [](std::uintptr_t process) -> std::optional<QString> {
    const auto path = win::processImagePath(process);
    if (!path) return std::nullopt;
    return QString::fromStdWString(*path);
  };
  w.terminate = [](std::uintptr_t process) { return win::terminateProcess(process); };
  w.closeHandle = [](std::uintptr_t handle) { win::closeHandle(handle); };
#endif
  // Off Windows every function stays empty, which is why callers test each one before use.
  return w;
}

ProcessReaper::ProcessReaper() : ProcessReaper(Options{}) {}

ProcessReaper::ProcessReaper(Options options) : options_(std::move(options)) {
  if (!options_.runner) options_.runner = std::make_shared<QtProcessRunner>();
  // Defaults that may be replaced after construction. An emptied one is handled too: without
  // fichaPid there is no record, and without one of the other two nothing is killed.
  fichaPid = [this] { return fichaPidPorDefecto(); };
  matarPid = [this](qint64 pid, QString path) { return matarPidPorDefecto(pid, path); };
  esNuestroXray = [this](qint64 pid, QString path) { return esNuestroXrayPorDefecto(pid, std::move(path)); };
}

QString ProcessReaper::fichaPidPorDefecto() const {
  const QString folder = options_.paths.runtime ? options_.paths.runtime() : QString();
  // Without a runtime folder the path is empty, and recording, forgetting and orphan removal all
  // become no-ops.
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(QStringLiteral("tarnek_xray.pid"));
}

std::uintptr_t ProcessReaper::job() {
  if (!job_) {
    // Set before the attempt, so a missing or failing createKillOnCloseJob is remembered as 0 and
    // not tried again.
    job_ = 0;
    try {
      // The handle stays open from here on: closing the last handle of a kill-on-close job ends
      // the processes in it, which is what happens when the client exits or crashes.
      if (options_.win32.createKillOnCloseJob) job_ = options_.win32.createKillOnCloseJob();
    } catch (...) {
      job_ = 0;
    }
  }
  return *job_;
}

bool ProcessReaper::atarAlaVidaDeLaApp(qint64 pid) {
  if (pid <= 0) return false;
  try {
    if (!options_.windows) {
#ifdef Q_OS_LINUX
      // Nothing is set up here; the line only reports whether the process is our child. An
      // unreadable parent compares unequal and gives false.
      return parentOf(pid) == static_cast<qint64>(::getpid());
#else
      return false;
#endif
    }
    const std::uintptr_t jobHandle = job();
    if (jobHandle == 0 || !options_.win32.openForJob || !options_.win32.assignToJob) return false;
    const std::uintptr_t process = options_.win32.openForJob(pid);
    if (process == 0) return false;
    // The process handle is needed only for the assignment; membership in the job lasts after it
    // is closed.
    HandleCloser closer(options_.win32, process);
    return options_.win32.assignToJob(jobHandle, process);
  } catch (...) {
    return false;
  }
}

QCoro::Task<void> ProcessReaper::anotarSidecar(qint64 pid, QString programPath) {
  try {
    const QString path = fichaPid ? fichaPid() : QString();
    if (path.isEmpty() || pid <= 0 || programPath.isEmpty() || hasControlCharacters(programPath)) co_return;
    // For example "1234\n/opt/app/xray"; matarSidecarHuerfano() splits it at the line feed.
    const QByteArray content = QByteArray::number(pid) + '\n' + programPath.toUtf8();
    if (writeFileAtomically(path, content, FileAccess::OwnerOnly).isFailure()) {
      Logger::warning(QStringLiteral("Sidecar PID file could not be written"));
    }
  } catch (...) {
  }
  co_return;
}

QCoro::Task<void> ProcessReaper::olvidarSidecar() {
  try {
    const QString path = fichaPid ? fichaPid() : QString();
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well to
    // get such a link removed.
    if (!path.isEmpty() && (info.exists() || info.isSymLink())) QFile::remove(path);
  } catch (...) {
  }
  co_return;
}

QCoro::Task<bool> ProcessReaper::matarSidecarHuerfano() {
  try {
    const QString path = fichaPid ? fichaPid() : QString();
    if (path.isEmpty()) co_return false;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) co_return false;
    // Never through a link; at most 4 KiB.
    const std::optional<QByteArray> bytes = readWholeFile(path, kPidFileLimit);
    // Deleted after the read but before the content is judged, so a broken record or a failed kill
    // is not met again at every start.
    co_await olvidarSidecar();
    if (!bytes) co_return false;
    const QStringList parts = QString::fromUtf8(*bytes).split(u'\n');
    if (parts.size() < 2) co_return false;
    bool ok = false;
    const qint64 pid = parts[0].trimmed().toLongLong(&ok);
    const QString program = parts[1].trimmed();
    // The recorded id may since have been given to this very process, which must not kill itself.
    if (!ok || pid <= 0 || program.isEmpty() || pid == QCoreApplication::applicationPid()) co_return false;
    // A first check that may run a tool and take time; the process can change meanwhile, so the
    // default matarPid confirms the image again.
    if (!esNuestroXray || !co_await esNuestroXray(pid, program)) co_return false;
    if (!matarPid) co_return false;
    const bool killed = matarPid(pid, program);
    if (killed) Logger::info(QStringLiteral("Orphaned Xray sidecar %1 killed").arg(pid));
    co_return killed;
  } catch (...) {
    co_return false;
  }
}

bool ProcessReaper::matarPidPorDefecto(qint64 pid, const QString& path) {
  if (pid <= 0) return false;
  try {
    if (options_.windows) {
      const Win32& w = options_.win32;
      if (!w.openForQueryAndTerminate || !w.imagePath || !w.terminate) return false;
      // While this handle is open the id cannot pass to another process, so the image read below
      // belongs to the process that is terminated.
      const std::uintptr_t process = w.openForQueryAndTerminate(pid);
      if (process == 0) return false;
      HandleCloser closer(w, process);
      const std::optional<QString> image = w.imagePath(process);
      if (!image || !sameImage(path, *image, true)) {
        Logger::info(QStringLiteral("Process %1 is not the recorded sidecar; spared").arg(pid));
        return false;
      }
      return w.terminate(process);
    }
#ifdef Q_OS_LINUX
    // Opened before the image is read: the pidfd stays with one process, whereas executableOf()
    // goes by the id, which could be reused in between.
    const int fd = pidfdOpen(pid);
    if (fd < 0) return false;
    bool killed = false;
    const std::optional<QString> image = executableOf(pid);
    // The pidfd still names a live process, so the id was not reused while the image was read.
    if (image && pidfdSignal(fd, 0) == 0 && sameImage(path, *image, false)) killed = pidfdSignal(fd, SIGKILL) == 0;
    ::close(fd);
    return killed;
#else
    return false;
#endif
  } catch (...) {
    return false;
  }
}

QCoro::Task<bool> ProcessReaper::esNuestroXrayPorDefecto(qint64 pid, QString path) {
  if (pid <= 0 || path.isEmpty()) co_return false;
  try {
    if (!options_.windows) {
#ifdef Q_OS_LINUX
      const std::optional<QString> image = executableOf(pid);
      co_return image && sameImage(path, *image, false);
#else
      co_return false;
#endif
    }
    ProcessRequest request;
    request.program = windowsSystemTool(options_.paths, QStringLiteral("tasklist.exe"));
    request.arguments = QStringList{QStringLiteral("/FI"), QStringLiteral("PID eq %1").arg(pid), QStringLiteral("/FO"),
                                    QStringLiteral("CSV"), QStringLiteral("/NH")};
    request.timeLimit = options_.toolTimeLimit;
    const ProcessResult r = co_await options_.runner->run(std::move(request));
    // tasklist gives the image name without its folder, so `path` is not compared here; on Windows
    // that is left to matarPid.
    co_return r.succeeded() && tasklistNamesXray(QString::fromLocal8Bit(r.standardOutput), pid);
  } catch (...) {
    co_return false;
  }
}

bool ProcessReaper::sameImage(const QString& recorded, const QString& actual, bool windows) {
  // Two blank paths would otherwise compare equal and count as a match.
  if (recorded.trimmed().isEmpty() || actual.trimmed().isEmpty()) return false;
  if (windows) {
    // C:\App\xray.exe and c:/app/XRAY.EXE both become c:/app/xray.exe.
    const auto normal = [](QString p) { return p.trimmed().replace(u'\\', u'/').toLower(); };
    return normal(recorded) == normal(actual);
  }
  if (!QDir::isAbsolutePath(recorded)) return false;
  QString running = actual;
  if (running.endsWith(kDeletedSuffix)) running.chop(kDeletedSuffix.size());
  // The kernel reports the running path with links resolved, so the recorded one is resolved too.
  // That gives an empty text when the file is gone; the cleaned path then stands in, so
  // /opt/app/xray still matches "/opt/app/xray (deleted)".
  QString expected = QFileInfo(recorded).canonicalFilePath();
  if (expected.isEmpty()) expected = QDir::cleanPath(recorded);
  return expected == running;
}

bool ProcessReaper::tasklistNamesXray(const QString& csv, qint64 pid) {
  // Takes the first two quoted fields of each line, as in "xray.exe","1234","Console". The message
  // tasklist prints when no process matches is not quoted and so yields no row.
  static const QRegularExpression row(QStringLiteral("^\"([^\"]*)\",\"([^\"]*)\""), QRegularExpression::MultilineOption);
  auto it = row.globalMatch(csv);
  while (it.hasNext()) {
    const auto m = it.next();
    // Both fields are compared whole: id 12 does not match 1234, and "myxray.exe" is not accepted.
    if (m.captured(1).compare(QStringLiteral("xray.exe"), Qt::CaseInsensitive) == 0 &&
        m.captured(2) == QString::number(pid)) {
      return true;
    }
  }
  return false;
}

}  // namespace tarnek
