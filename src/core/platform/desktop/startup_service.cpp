/*
 * Turns start at login on and off and reports its state, applying the startup rules to the real
 * registry, shortcuts or files. forPlatform() picks the implementation at build time: Windows uses
 * a shortcut for packaged installs and registry values otherwise, other systems an XDG autostart
 * file. setup() must run first, since it stores the name and executable the other calls use; with
 * an empty name they return false. The state is read afresh on each query, so changes made outside
 * the program are seen.
 */
#include "core/platform/desktop/startup_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtGlobal>

#include "core/platform/desktop/startup_rules.h"

#ifdef Q_OS_WIN
#include "core/platform/windows/startup_entry.h"
#endif

namespace tarnek::desktop {

namespace {

QString key(const char* k) { return QString::fromLatin1(k); }

// An autostart entry is a few lines; anything larger is not ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

#ifdef Q_OS_WIN
// Adapts the wide-string helpers in win:: to the Qt types of StartupRegistry; a missing result
// stays an empty optional.
class Win32StartupRegistry final : public StartupRegistry {
 public:
  std::optional<QString> readString(const QString& subkey, const QString& name) override {
    const auto v = win::readUserString(subkey.toStdWString(), name.toStdWString());
    if (!v) return std::nullopt;
    return QString::fromStdWString(*v);
  }
  std::optional<QByteArray> readBinary(const QString& subkey, const QString& name) override {
    const auto v = win::readUserBinary(subkey.toStdWString(), name.toStdWString());
    if (!v) return std::nullopt;
    // This constructor copies the bytes, so the result outlives v.
    return QByteArray(reinterpret_cast<const char*>(v->data()), qsizetype(v->size()));
  }
  bool writeString(const QString& subkey, const QString& name, const QString& value) override {
    return win::writeUserString(subkey.toStdWString(), name.toStdWString(), value.toStdWString());
  }
  bool writeBinary(const QString& subkey, const QString& name, const QByteArray& value) override {
    const std::vector<unsigned char> bytes(value.begin(), value.end());
    return win::writeUserBinary(subkey.toStdWString(), name.toStdWString(), bytes);
  }
  bool deleteValue(const QString& subkey, const QString& name) override {
    return win::deleteUserValue(subkey.toStdWString(), name.toStdWString());
  }
};

// Supplies the file operations as functions, so WindowsStartupService itself never touches the
// disk for shortcuts.
StartupShortcuts win32Shortcuts() {
  StartupShortcuts s;
  s.startupFolder = QDir::toNativeSeparators(qEnvironmentVariable("APPDATA")) +
                    QStringLiteral("\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
  s.exists = [](const QString& path) { return QFileInfo::exists(path); };
  s.create = [](const QString& link, const QString& target) {
    return win::createShortcut(link.toStdWString(), target.toStdWString());
  };
  // A shortcut that is already gone counts as removed, which makes disable() repeatable.
  s.remove = [](const QString& path) { return !QFileInfo::exists(path) || QFile::remove(path); };
  return s;
}
#endif

}  // namespace

std::unique_ptr<StartupService> StartupService::forPlatform() {
#ifdef Q_OS_WIN
  return std::make_unique<WindowsStartupService>(std::make_shared<Win32StartupRegistry>(), win32Shortcuts());
#else
  return std::make_unique<XdgAutostartService>();
#endif
}

// ---- Windows ----------------------------------------------------------------------------------

WindowsStartupService::WindowsStartupService(std::shared_ptr<StartupRegistry> registry, StartupShortcuts shortcuts)
    : registry_(std::move(registry)), shortcuts_(std::move(shortcuts)) {}

void WindowsStartupService::setup(const QString& appName, const QString& executablePath, const QString& packageName) {
  name_ = appName;
  executable_ = executablePath;
  // Decided once here; the other methods then choose between shortcut and registry by this flag.
  packaged_ = isPackagedInstall(executablePath, packageName);
}

QString WindowsStartupService::shortcutPath() const {
  return shortcuts_.startupFolder + u'\\' + name_ + QStringLiteral(".lnk");
}

bool WindowsStartupService::isEnabled() {
  if (name_.isEmpty()) return false;
  // An unset function gives false instead of a throw from calling an empty std::function.
  if (packaged_) return shortcuts_.exists && shortcuts_.exists(shortcutPath());
  return runEntryIsOn(registry_->readString(key(kRunKey), name_), executable_,
                      registry_->readBinary(key(kStartupApprovedKey), name_));
}

bool WindowsStartupService::enable() {
  if (name_.isEmpty() || executable_.isEmpty()) return false;
  if (packaged_) return shortcuts_.create && shortcuts_.create(shortcutPath(), executable_);
  // The approval value is rewritten as well, because an earlier one with bit 0 set would keep
  // isEnabled() false despite a correct Run value.
  return registry_->writeString(key(kRunKey), name_, runValueFor(executable_)) &&
         registry_->writeBinary(key(kStartupApprovedKey), name_, startupApprovedEnabled());
}

bool WindowsStartupService::disable() {
  if (name_.isEmpty()) return false;
  if (packaged_) return shortcuts_.remove && shortcuts_.remove(shortcutPath());
  // Both deletions run before the results are combined; a direct && would skip the second when the
  // first fails.
  const bool run = registry_->deleteValue(key(kRunKey), name_);
  const bool approved = registry_->deleteValue(key(kStartupApprovedKey), name_);
  return run && approved;
}

// ---- Linux ------------------------------------------------------------------------------------

XdgAutostartService::XdgAutostartService(QString configHome) : configHome_(std::move(configHome)) {}

void XdgAutostartService::setup(const QString& appName, const QString& executablePath, const QString&) {
  name_ = appName;
  executable_ = executablePath;
}

// Takes the configured directory first, then XDG_CONFIG_HOME, then .config in the home directory.
// With no configured directory and XDG_CONFIG_HOME set to "cfg", the relative value is dropped and
// the entry lies under ~/.config/autostart/.
QString XdgAutostartService::entryPath() const {
  QString home = configHome_;
  if (home.isEmpty()) home = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The XDG rule: a relative value is ignored.
  if (home.isEmpty() || !QDir::isAbsolutePath(home)) home = QDir::homePath() + QStringLiteral("/.config");
  return home + QStringLiteral("/autostart/") + name_ + QStringLiteral(".desktop");
}

bool XdgAutostartService::isEnabled() {
  if (name_.isEmpty()) return false;
  QFile file(entryPath());
  // The size is checked before readAll(), so an oversized file is never loaded into memory.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes) return false;
  // An entry that starts a different path, for example after the program was moved, reads as off
  // until enable() rewrites it.
  return autostartEntryIsOn(QString::fromUtf8(file.readAll()), executable_);
}

bool XdgAutostartService::enable() {
  if (name_.isEmpty()) return false;
  const std::optional<QString> exec = desktopExecFor(executable_);
  // Also covers an empty executable, which is not an absolute path.
  if (!exec) return false;
  const QString path = entryPath();
  // The autostart directory may not exist yet; mkpath() also succeeds when it does.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  // QSaveFile writes to a temporary file and replaces the entry in commit(), so a failure before
  // that leaves the existing entry untouched.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray text = autostartEntryText(name_, *exec).toUtf8();
  // Compares bytes written with the UTF-8 length, which can exceed the number of characters in the
  // text. Returning here discards the temporary file.
  if (file.write(text) != text.size()) return false;
  return file.commit();
}

bool XdgAutostartService::disable() {
  if (name_.isEmpty()) return false;
  const QString path = entryPath();
  // No entry means autostart is already off, so that is success; otherwise the result is that of
  // the removal.
  return !QFileInfo::exists(path) || QFile::remove(path);
}

}  // namespace tarnek::desktop
