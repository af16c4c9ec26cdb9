/*
 * Holds one exclusive OS lock per object by keeping a lock file open, through the win:: helpers on
 * Windows and flock elsewhere. acquire first drops a lock the object already has, leaving that
 * file in place, then waits for the new one and stores its handle and path together. release needs
 * both, the handle to drop the lock and the path to delete the file. handle_ is -1 while nothing
 * is held, so a repeated release does nothing.
 */
#include "core/storage/file_lock.h"

#include <QFile>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "core/platform/windows/file_ops.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnek {

namespace {

AppError lockError(const QString& path, int err) {
  return AppError(QStringLiteral("STORAGE_ERROR"),
                  QStringLiteral("No se pudo bloquear %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

}  // namespace

#ifdef _WIN32

Result<void> FileLock::acquire(const QString& path, const std::function<void()>& onBusy) {
  release(false);
  win::FileLockHandle lock = win::lockFileExclusive(path.toStdWString(), onBusy);
  if (!lock.handle) {
    return Failure{AppError(QStringLiteral("STORAGE_ERROR"),
                            QStringLiteral("No se pudo bloquear %1: error %2").arg(path).arg(lock.errorCode))};
  }
  handle_ = reinterpret_cast<std::intptr_t>(lock.handle);
  path_ = path;
  return Success{};
}

void FileLock::release(bool removeFile) {
  if (handle_ == -1) return;
  win::FileLockHandle lock{reinterpret_cast<void*>(handle_), 0};
  win::unlockFile(lock, path_.toStdWString(), removeFile);
  handle_ = -1;
}

#else

Result<void> FileLock::acquire(const QString& path, const std::function<void()>& onBusy) {
  release(false);
  const QByteArray native = QFile::encodeName(path);
  bool told = false;
  for (;;) {
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Failure{lockError(path, errno)};
    // The first try does not block, so onBusy is called only when there is a holder to wait for.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        // close may overwrite errno, so the cause is saved first.
        const int err = errno;
        ::close(fd);
        return Failure{lockError(path, err)};
      }
      if (onBusy && !told) onBusy();
      told = true;
      int rc;
      // A signal can interrupt the blocking wait; that is no failure, so it waits again.
      do {
        rc = ::flock(fd, LOCK_EX);
      } while (rc != 0 && errno == EINTR);
      if (rc != 0) {
        const int err = errno;
        ::close(fd);
        return Failure{lockError(path, err)};
      }
    }
    // The holder we waited for may have deleted the file on close: a lock on an unlinked file
    // guards nothing, so start again on the file now at the path.
    struct stat held {};
    struct stat current {};
    // Example: A holds inode 7 and B waits on it; A unlinks it and C creates inode 8 at the path.
    // B then gets its lock on 7, finds 8 at the path and starts over.
    if (::fstat(fd, &held) == 0 && ::stat(native.constData(), &current) == 0 && held.st_dev == current.st_dev &&
        held.st_ino == current.st_ino) {
      handle_ = fd;
      path_ = path;
      return Success{};
    }
    ::close(fd);
  }
}

void FileLock::release(bool removeFile) {
  if (handle_ == -1) return;
  // Deleting while still holding the lock lets a waiter notice the file is gone (see acquire).
  if (removeFile) ::unlink(QFile::encodeName(path_).constData());
  ::close(static_cast<int>(handle_));
  handle_ = -1;
}

#endif

}  // namespace tarnek
