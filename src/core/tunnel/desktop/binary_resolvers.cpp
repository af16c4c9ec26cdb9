/*
 * Turns a program's variable and base name into a full path through a chain of lookups. resolve()
 * hands copies of the program and options to lookUp(), which probes the known places and leaves
 * the rest to searchPath(). An error while probing a file or asking for the executable's folder
 * counts as a miss, so the chain goes on. The three named resolvers at the end differ only in the
 * variable and base name they pass in.
 */
#include "core/tunnel/desktop/binary_resolvers.h"

#include <QDir>
#include <QFileInfo>

namespace tarnek {

namespace {

// An empty variable counts as unset, so an empty HOME still lets USERPROFILE be tried.
std::optional<QString> variable(const PlatformPaths& paths, const QString& name) {
  if (!paths.environment) return std::nullopt;
  std::optional<QString> value = paths.environment(name);
  if (!value || value->isEmpty()) return std::nullopt;
  return value;
}

}  // namespace

BinaryResolver::BinaryResolver(Program program) : BinaryResolver(std::move(program), Options{}) {}

BinaryResolver::BinaryResolver(Program program, Options options)
    : program_(std::move(program)), options_(std::move(options)) {}

QString BinaryResolver::programName() const { return nameFor(program_, options_); }

QString BinaryResolver::nameFor(const Program& program, const Options& options) {
  return options.windows ? program.baseName + QStringLiteral(".exe") : program.baseName;
}

// The separator follows the options and not the host, so "C:\app", "bin" and "xray.exe" give
// C:\app\bin\xray.exe wherever this runs.
QString BinaryResolver::join(const Options& options, const QStringList& parts) {
  return parts.join(options.windows ? u'\\' : u'/');
}

// The default check wants a file, so a folder of the same name is no hit. A throwing fileExists is
// caught here and need not be guarded by callers.
bool BinaryResolver::exists(const Options& options, const QString& path) {
  try {
    if (options.fileExists) return options.fileExists(path);
    return QFileInfo(path).isFile();
  } catch (...) {
    return false;
  }
}

QCoro::Task<std::optional<QString>> BinaryResolver::resolve() const { return lookUp(program_, options_); }

QCoro::Task<std::optional<QString>> BinaryResolver::lookUp(Program program, Options options) {
  // Refers to the coroutine's own copy of the options, so it stays valid across suspensions.
  const PlatformPaths& paths = options.paths;
  const QString name = nameFor(program, options);
  // A variable naming a missing file does not end the lookup; the later places are still tried.
  if (const auto named = variable(paths, program.environmentVariable); named && exists(options, *named)) {
    co_return *named;
  }
  // A throwing executableFolder skips this place only.
  try {
    if (paths.executableFolder) {
      const QString beside = join(options, {paths.executableFolder(), QStringLiteral("bin"), name});
      if (exists(options, beside)) co_return beside;
    }
  } catch (...) {
  }

  std::optional<QString> home = variable(paths, QStringLiteral("HOME"));
  if (!home) home = variable(paths, QStringLiteral("USERPROFILE"));
  if (home) {
    const QString own =
        join(options, {*home, QStringLiteral(".config"), QStringLiteral("tarnekvpn"), QStringLiteral("bin"), name});
    if (exists(options, own)) co_return own;
  }
  co_return co_await searchPath(name, options);
}

QCoro::Task<std::optional<QString>> BinaryResolver::searchPath(QString name, Options options) {
  if (!options.windows) {
    // Only absolute entries: an empty or relative one would mean the current folder.
    const QString path = variable(options.paths, QStringLiteral("PATH")).value_or(QString());
    // With "/usr/bin::tools:/opt/x" the folders tried are /usr/bin and /opt/x, in that order.
    for (const QString& dir : path.split(u':', Qt::SkipEmptyParts)) {
      if (!QDir::isAbsolutePath(dir)) continue;
      const QString candidate = QDir(dir).filePath(name);
      // The executable bit is read from the real file system even when fileExists is replaced, so
      // a replacement alone cannot produce a hit here.
      if (exists(options, candidate) && QFileInfo(candidate).isExecutable()) co_return candidate;
    }
    co_return std::nullopt;
  }
  try {
    std::shared_ptr<ProcessRunner> runner = options.runner;
    if (!runner) runner = std::make_shared<QtProcessRunner>();
    ProcessRequest request;
    request.program = windowsSystemTool(options.paths, QStringLiteral("where.exe"));
    request.arguments = QStringList{name};
    request.timeLimit = options.whereTimeLimit;
    const ProcessResult r = co_await runner->run(std::move(request));
    const QString out = QString::fromLocal8Bit(r.standardOutput).trimmed();
    if (!r.succeeded() || out.isEmpty()) co_return std::nullopt;
    // where.exe prints one match per line in search order, so the first wins. The last trim
    // removes the carriage return left by splitting at "\n": "C:\a\xray.exe\r\nC:\b\xray.exe"
    // gives C:\a\xray.exe.
    co_return out.section(u'\n', 0, 0).trimmed();
  } catch (...) {
    co_return std::nullopt;
  }
}

namespace {
BinaryResolver resolverFor(const char* variableName, const char* baseName, BinaryResolver::Options options) {
  return BinaryResolver({QString::fromLatin1(variableName), QString::fromLatin1(baseName)}, std::move(options));
}
}  // namespace

BinaryResolver AmneziaWgBinaryResolver::make(BinaryResolver::Options options) {
  return resolverFor("TARNEK_AWG_BIN", "amneziawg", std::move(options));
}
// Each call makes a resolver with fresh default options and caches nothing. The temporary may go
// early, since the lookup owns its copies.
QCoro::Task<std::optional<QString>> AmneziaWgBinaryResolver::resolve() { co_return co_await make().resolve(); }

BinaryResolver XrayBinaryResolver::make(BinaryResolver::Options options) {
  return resolverFor("TARNEK_XRAY_BIN", "xray", std::move(options));
}
QCoro::Task<std::optional<QString>> XrayBinaryResolver::resolve() { co_return co_await make().resolve(); }

BinaryResolver Tun2socksBinaryResolver::make(BinaryResolver::Options options) {
  return resolverFor("TARNEK_TUN2SOCKS_BIN", "tun2socks", std::move(options));
}
QCoro::Task<std::optional<QString>> Tun2socksBinaryResolver::resolve() { co_return co_await make().resolve(); }

}  // namespace tarnek
