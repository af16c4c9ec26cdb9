#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tarnek::desktop {

// Start with the user session. Each call finishes before it answers; failures answer false.
class StartupService {
 public:
  virtual ~StartupService() = default;
  // The name of the entry, the running executable's full path (started with no arguments), and
  // the package name (which tells a packaged Windows installation).
  virtual void setup(const QString& appName, const QString& executablePath, const QString& packageName) = 0;
  virtual bool isEnabled() = 0;
  virtual bool enable() = 0;
  virtual bool disable() = 0;

  // Windows: the Run entry or the packaged Startup shortcut; elsewhere the XDG autostart entry.
  static std::unique_ptr<StartupService> forPlatform();
};

// Values under the current user's registry key.
class StartupRegistry {
 public:
  virtual ~StartupRegistry() = default;
  virtual std::optional<QString> readString(const QString& subkey, const QString& name) = 0;
  virtual std::optional<QByteArray> readBinary(const QString& subkey, const QString& name) = 0;
  virtual bool writeString(const QString& subkey, const QString& name, const QString& value) = 0;
  virtual bool writeBinary(const QString& subkey, const QString& name, const QByteArray& value) = 0;
  // True when the value is gone afterwards (also when it was never there).
  virtual bool deleteValue(const QString& subkey, const QString& name) = 0;
};

// The packaged installation's shortcut in the user's Startup folder.
struct StartupShortcuts {
  QString startupFolder;  // %APPDATA%\Microsoft\Windows\Start Menu\Programs\Startup
  std::function<bool(const QString& path)> exists;
  std::function<bool(const QString& linkPath, const QString& target)> create;
  std::function<bool(const QString& path)> remove;
};

// Windows: the Run string and StartupApproved binary, or for a packaged installation the
// "<name>.lnk" shortcut in the Startup folder.
class WindowsStartupService final : public StartupService {
 public:
  WindowsStartupService(std::shared_ptr<StartupRegistry> registry, StartupShortcuts shortcuts);
  void setup(const QString& appName, const QString& executablePath, const QString& packageName) override;
  bool isEnabled() override;
  bool enable() override;
  bool disable() override;

 private:
  QString shortcutPath() const;

  std::shared_ptr<StartupRegistry> registry_;
  StartupShortcuts shortcuts_;
  QString name_, executable_;
  bool packaged_ = false;
};

// Linux: "<name>.desktop" in $XDG_CONFIG_HOME/autostart (~/.config/autostart by default),
// written atomically; on when it starts this executable and is not hidden; off deletes it.
class XdgAutostartService final : public StartupService {
 public:
  // `configHome` empty: $XDG_CONFIG_HOME, else ~/.config.
  explicit XdgAutostartService(QString configHome = {});
  void setup(const QString& appName, const QString& executablePath, const QString& packageName) override;
  bool isEnabled() override;
  bool enable() override;
  bool disable() override;

  QString entryPath() const;

 private:
  QString configHome_;
  QString name_, executable_;
};

}  // namespace tarnek::desktop
