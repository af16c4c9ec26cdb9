/*
 * Supplies folder and environment lookups in two forms: system() asks Qt and the operating system,
 * while under() derives fixed subfolders from one root. The fields hold callables, so a lookup
 * runs when its field is called, not when the struct is built.
 */
#include "core/platform/platform_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "core/platform/windows/file_ops.h"
#endif

namespace tarnek {

PlatformPaths PlatformPaths::system() {
  PlatformPaths p;
  p.applicationSupport = [] { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); };
  p.temporary = [] { return QDir::tempPath(); };
  p.programData = [] {
#ifdef Q_OS_WIN
    return QString::fromStdWString(win::programDataFolder());
#else
    return QStringLiteral("/var/lib");
#endif
  };
  p.executableFolder = [] { return QCoreApplication::applicationDirPath(); };
  p.environment = [](const QString& name) -> std::optional<QString> {
    const QByteArray key = name.toLocal8Bit();
    // Checked separately because a variable that is set but empty must come back as an empty
    // string, not as absent.
    if (!qEnvironmentVariableIsSet(key.constData())) return std::nullopt;
    return qEnvironmentVariable(key.constData());
  };
  return p;
}

PlatformPaths PlatformPaths::under(const QString& root) {
  PlatformPaths p;
  // The root is captured by value, so the lookups stay usable after the caller's string is gone.
  p.applicationSupport = [root] { return root + QStringLiteral("/app_support"); };
  p.temporary = [root] { return root + QStringLiteral("/tmp"); };
  p.programData = [root] { return root + QStringLiteral("/program_data"); };
  p.executableFolder = [root] { return root + QStringLiteral("/bin"); };
  p.environment = [](const QString&) -> std::optional<QString> { return std::nullopt; };
  return p;
}

}  // namespace tarnek
