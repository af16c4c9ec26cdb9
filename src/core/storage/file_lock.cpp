#include "core/storage/file_lock.h"

#include <QFile>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/locking.h>
#include <sys/stat.h>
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
  int fd = -1;
  const std::wstring wpath = path.toStdWString();
  if (_wsopen_s(&fd, wpath.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                _S_IREAD | _S_IWRITE) != 0) {
    return Failure{lockError(path, errno)};
  }
  // One byte past the end of the (empty) file; _LK_LOCK gives up after about 10 s, so keep asking.
  if (_locking(fd, _LK_NBLCK, 1) != 0) {
    if (onBusy) onBusy();
    while (_locking(fd, _LK_LOCK, 1) != 0) {
      if (errno != EDEADLOCK && errno != EACCES) {
        const int err = errno;
        _close(fd);
        return Failure{lockError(path, err)};
      }
    }
  }
  fd_ = fd;
  path_ = path;
  return Success{};
}

void FileLock::release(bool removeFile) {
  if (fd_ < 0) return;
  _lseek(fd_, 0, SEEK_SET);
  _locking(fd_, _LK_UNLCK, 1);
  _close(fd_);
  fd_ = -1;
  if (removeFile) QFile::remove(path_);
}

#else

Result<void> FileLock::acquire(const QString& path, const std::function<void()>& onBusy) {
  release(false);
  const QByteArray native = QFile::encodeName(path);
  bool told = false;
  for (;;) {
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Failure{lockError(path, errno)};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        const int err = errno;
        ::close(fd);
        return Failure{lockError(path, err)};
      }
      if (onBusy && !told) onBusy();
      told = true;
      int rc;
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
    if (::fstat(fd, &held) == 0 && ::stat(native.constData(), &current) == 0 && held.st_dev == current.st_dev &&
        held.st_ino == current.st_ino) {
      fd_ = fd;
      path_ = path;
      return Success{};
    }
    ::close(fd);
  }
}

void FileLock::release(bool removeFile) {
  if (fd_ < 0) return;
  // Deleting while still holding the lock lets a waiter notice the file is gone (see acquire).
  if (removeFile) ::unlink(QFile::encodeName(path_).constData());
  ::close(fd_);
  fd_ = -1;
}

#endif

}  // namespace tarnek
