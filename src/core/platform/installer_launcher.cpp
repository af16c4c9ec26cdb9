/*
 * Opens an installer, lets a caller read it through the open handle, and starts it where the
 * platform allows that. hold gives an object that owns the handle until it is destroyed; the
 * caller reads it, can rewind to read again, and passes the same object to start. The build picks
 * the Windows or the POSIX classes, and system hands out the matching launcher.
 */
#include "core/platform/installer_launcher.h"

#include <QFile>
#include <algorithm>

#ifdef _WIN32
#include "core/platform/windows/installer_process.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarnek {

namespace {

#ifdef _WIN32
class WindowsHeldInstaller final : public HeldInstaller {
 public:
  WindowsHeldInstaller(QString path, std::uintptr_t handle) : path_(std::move(path)), handle_(handle) {}
  ~WindowsHeldInstaller() override { win::closeHeldFile(handle_); }
  const QString& path() const override { return path_; }
  qint64 read(char* data, qint64 size) override {
    // The cap of 1048576 bytes keeps the size within unsigned long, so a request for 3 MiB gets at
    // most 1 MiB and the caller has to read on until 0.
    return win::readHeldFile(handle_, data, static_cast<unsigned long>(std::min<qint64>(size, 1 << 20)));
  }
  bool rewind() override { return win::rewindHeldFile(handle_); }

 private:
  QString path_;
  std::uintptr_t handle_;
};

class WindowsInstallerLauncher final : public InstallerLauncher {
 public:
  std::unique_ptr<HeldInstaller> hold(const QString& path) override {
    const std::uintptr_t handle = win::openHeldFile(path.toStdWString());
    if (!handle) return nullptr;
    return std::make_unique<WindowsHeldInstaller>(path, handle);
  }
  bool canStart() const override { return true; }
  bool start(const HeldInstaller& installer, const QStringList& arguments) override {
    std::vector<std::wstring> args;
    for (const QString& a : arguments) args.push_back(a.toStdWString());
    // The process is started by path, not by handle, so the installer has to stay held during this
    // call to keep the file in place.
    return win::startDetachedProcess(installer.path().toStdWString(), args);
  }
};
#else
class PosixHeldInstaller final : public HeldInstaller {
 public:
  PosixHeldInstaller(QString path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixHeldInstaller() override { ::close(fd_); }
  const QString& path() const override { return path_; }
  qint64 read(char* data, qint64 size) override { return ::read(fd_, data, static_cast<size_t>(size)); }
  bool rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }

 private:
  QString path_;
  int fd_;
};

// Linux never starts a downloaded program.
class LinuxInstallerLauncher final : public InstallerLauncher {
 public:
  std::unique_ptr<HeldInstaller> hold(const QString& path) override { return holdReadOnly(path); }
  bool canStart() const override { return false; }
  bool start(const HeldInstaller&, const QStringList&) override { return false; }
};
#endif

}  // namespace

std::unique_ptr<HeldInstaller> holdReadOnly(const QString& path) {
#ifdef _WIN32
  const std::uintptr_t handle = win::openHeldFile(path.toStdWString());
  if (!handle) return nullptr;
  return std::make_unique<WindowsHeldInstaller>(path, handle);
#else
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; O_CLOEXEC
  // closes the descriptor on exec.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixHeldInstaller>(path, fd);
#endif
}

std::shared_ptr<InstallerLauncher> InstallerLauncher::system() {
#ifdef _WIN32
  return std::make_shared<WindowsInstallerLauncher>();
#else
  return std::make_shared<LinuxInstallerLauncher>();
#endif
}

}  // namespace tarnek
