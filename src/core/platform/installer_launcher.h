#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace tarnek {

// A downloaded installer opened read-only between its last check and its start. On Windows the
// handle shares reading only, so nobody can write, rename or delete the file while it is held;
// on Linux it is opened without following a link.
class HeldInstaller {
 public:
  virtual ~HeldInstaller() = default;
  virtual const QString& path() const = 0;
  // Up to `size` bytes at the current position: the count, 0 at the end, -1 on error.
  virtual qint64 read(char* data, qint64 size) = 0;
  virtual bool rewind() = 0;
};

// Starts the downloaded installer detached from the client, without a shell, outside the
// client's job object. Where no downloaded program may run (Linux), canStart() is false.
class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  // nullptr when the file cannot be opened.
  virtual std::unique_ptr<HeldInstaller> hold(const QString& path) = 0;
  virtual bool canStart() const = 0;
  // Starts the held file with exactly `arguments`; false when it did not start.
  virtual bool start(const HeldInstaller& installer, const QStringList& arguments) = 0;

  // This platform's launcher.
  static std::shared_ptr<InstallerLauncher> system();
};

// A POSIX read-only hold (O_NOFOLLOW); the launchers of this platform and of tools use it.
std::unique_ptr<HeldInstaller> holdReadOnly(const QString& path);

}  // namespace tarnek
