#include "core/platform/platform_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "core/storage/atomic_file.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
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
    if (!qEnvironmentVariableIsSet(key.constData())) return std::nullopt;
    return qEnvironmentVariable(key.constData());
  };
  p.runtime = [environment = p.environment, temporary = p.temporary] {
    return privateRuntimeFolder(environment, temporary());
  };
  return p;
}

PlatformPaths PlatformPaths::under(const QString& root) {
  PlatformPaths p;
  p.applicationSupport = [root] { return root + QStringLiteral("/app_support"); };
  p.temporary = [root] { return root + QStringLiteral("/tmp"); };
  p.programData = [root] { return root + QStringLiteral("/program_data"); };
  p.executableFolder = [root] { return root + QStringLiteral("/bin"); };
  p.environment = [](const QString&) -> std::optional<QString> { return std::nullopt; };
  p.runtime = [root] {
    const QString folder = root + QStringLiteral("/runtime");
    return ensurePrivateFolder(folder) ? folder : QString();
  };
  return p;
}

QString PlatformPaths::privateRuntimeFolder(
    const std::function<std::optional<QString>(const QString&)>& environment, const QString& temporary,
    const QString& rootBase) {
#ifdef Q_OS_WIN
  Q_UNUSED(environment);
  Q_UNUSED(rootBase);
  return temporary;
#else
  Q_UNUSED(temporary);
  QString base;
  if (const auto xdg = environment ? environment(QStringLiteral("XDG_RUNTIME_DIR")) : std::nullopt;
      xdg && QDir::isAbsolutePath(*xdg)) {
    base = *xdg;
  } else if (::geteuid() == 0) {
    base = rootBase;
  }
  // The base must already be a real folder: it is never created here.
  if (base.isEmpty() || !QFileInfo(base).isDir()) return {};
  const QString folder = QDir(base).filePath(QStringLiteral("tarnekvpn"));
  return ensurePrivateFolder(folder) ? folder : QString();
#endif
}

QString windowsSystemTool(const PlatformPaths& paths, const QString& tool) {
  static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:\\\\[^\\x00-\\x1f\"]*$"));
  QString root = paths.environment ? paths.environment(QStringLiteral("SystemRoot")).value_or(QString()).trimmed() : QString();
  while (root.endsWith(u'\\')) root.chop(1);
  if (!drivePath.match(root + u'\\').hasMatch()) root = QStringLiteral("C:\\Windows");
  return root + QStringLiteral("\\System32\\") + tool;
}

}  // namespace tarnek
