/*
 * Replaces, reads and syncs files and prepares private folders, through the win helpers on Windows
 * and POSIX calls elsewhere. A POSIX write goes to a temporary file beside the target, which is
 * synced, closed and handed to replaceFile(). That renames it over the target and then syncs the
 * folder. Failed writes and renames return a STORAGE_ERROR.
 */
#include "core/storage/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include "core/platform/windows/file_ops.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnek {

namespace {

AppError storageError(const QString& what, const QString& path, const QString& why) {
  return AppError(QStringLiteral("STORAGE_ERROR"), QStringLiteral("%1 %2: %3").arg(what, path, why));
}

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

#ifndef _WIN32
// A rename changes the folder's entries, which syncing the file itself does not cover. Errors are
// ignored because the rename has already taken effect by then.
void syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
#endif

}  // namespace

bool syncToDisk(QFile& file) {
  // Qt's own buffer has to reach the system first, since fsync covers only what the system already
  // holds.
  if (!file.flush()) return false;
#ifdef _WIN32
  return win::flushDescriptor(file.handle());
#else
  int rc;
  do {
    rc = ::fsync(file.handle());
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
#endif
}

Result<void> replaceFile(const QString& from, const QString& to) {
#ifdef _WIN32
  const win::FileOutcome moved = win::replaceFile(from.toStdWString(), to.toStdWString());
  if (!moved.ok) {
    return Failure{storageError(QStringLiteral("No se pudo reemplazar"), to,
                                QStringLiteral("error %1").arg(moved.errorCode))};
  }
#else
  std::error_code ec;
  // Works only within one file system; across two it reports an error.
  std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
  if (ec) return Failure{storageError(QStringLiteral("No se pudo reemplazar"), to, QString::fromStdString(ec.message()))};
  syncFolder(QFileInfo(to).absolutePath());
#endif
  return Success{};
}

#ifdef _WIN32

// The per-user folders on Windows already carry an owner-only ACL that new files inherit.
Result<void> writeFileAtomically(const QString& path, const QByteArray& data, FileAccess) {
  const win::FileOutcome written = win::writeFileAtomically(
      path.toStdWString(), reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size()));
  if (!written.ok) {
    return Failure{storageError(QStringLiteral("No se pudo escribir"), path, QStringLiteral("error %1").arg(written.errorCode))};
  }
  return Success{};
}

bool ensurePrivateFolder(const QString& folder) { return win::ensureFolder(QDir::toNativeSeparators(folder).toStdWString()); }

std::optional<QByteArray> readWholeFile(const QString& path) {
  std::optional<std::vector<std::uint8_t>> bytes = win::readWholeFile(path.toStdWString());
  if (!bytes) return std::nullopt;
  return QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
}

#else

Result<void> writeFileAtomically(const QString& path, const QByteArray& data, FileAccess access) {
  // The name carries 64 random bits as 16 hex digits. Staying in the target's folder keeps the
  // later rename within one file system.
  const QString temp = path + QStringLiteral(".tmp-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
  const QByteArray nativeTemp = QFile::encodeName(temp);
  // The mode applies from creation, so owner-only data is never readable by others in between. The
  // umask still narrows 0666, for example to 0644 with 022.
  const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
  // O_EXCL makes the open fail if the name is already taken, so no existing file or link is
  // written to.
  const int fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return Failure{storageError(QStringLiteral("No se pudo crear"), temp, errnoText(errno))};
  const char* p = data.constData();
  qsizetype left = data.size();
  int err = 0;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    // write() may take only part of the data: with 10 bytes left and n = 4, the next round starts
    // 4 bytes on with 6 left.
    p += n;
    left -= n;
  }
  // The data must be on disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // The descriptor is closed even after a failure, and the first error is the one reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(nativeTemp.constData());
    return Failure{storageError(QStringLiteral("No se pudo escribir"), path, errnoText(err))};
  }
  auto replaced = replaceFile(temp, path);
  if (replaced.isFailure()) ::unlink(nativeTemp.constData());
  return replaced;
}

std::optional<QByteArray> readWholeFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  // readAll() returns whatever it got before an error, so this check keeps partial content from
  // passing as the whole file.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

bool ensurePrivateFolder(const QString& folder) {
  const QByteArray native = QFile::encodeName(folder);
  // Parents get default permissions; only the last folder is made with 0700. If this step fails,
  // the mkdir below fails too.
  QDir().mkpath(QFileInfo(folder).absolutePath());
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat looks at a symbolic link itself, not its target, so a link in the folder's place is
  // refused as not being a directory.
  if (::lstat(native.constData(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) return false;
  return true;
}

#endif

}  // namespace tarnek
