#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/platform_paths.h"
#include "core/platform/process_runner.h"

namespace tarnek {

// Finds one external tunnel program, the first hit deciding: the file named by its environment
// variable, "bin" beside the executable, the user's .config/tarnekvpn/bin, then the search path
// (`where.exe` on Windows, a PATH walk elsewhere).
class BinaryResolver {
 public:
  struct Program {
    QString environmentVariable;  // e.g. TARNEK_XRAY_BIN
    QString baseName;             // e.g. "xray"; ".exe" is added on Windows
  };
  struct Options {
    PlatformPaths paths = PlatformPaths::system();
    // Runs `where.exe` (Windows only); null: a runner of the platform's own.
    std::shared_ptr<ProcessRunner> runner;
    // Windows names, "\" joins and `where.exe`; otherwise bare names, "/" joins and PATH.
    bool windows = runsOnWindows();
    // Whether an existing file is at the path; an error counts as no. Default: the file system.
    std::function<bool(const QString&)> fileExists;
    Millis whereTimeLimit{10000};
  };

  explicit BinaryResolver(Program program);
  BinaryResolver(Program program, Options options);

  // Full path of the program, or none. The lookup keeps its own copy of the options.
  QCoro::Task<std::optional<QString>> resolve() const;

  QString programName() const;

 private:
  // By value, so a lookup may outlive the resolver it came from.
  static QCoro::Task<std::optional<QString>> lookUp(Program program, Options options);
  static QCoro::Task<std::optional<QString>> searchPath(QString name, Options options);
  static QString nameFor(const Program& program, const Options& options);
  static QString join(const Options& options, const QStringList& parts);
  static bool exists(const Options& options, const QString& path);

  Program program_;
  Options options_;
};

// A resolver's lookup as a replaceable collaborator of the engines.
using ProgramLookup = std::function<QCoro::Task<std::optional<QString>>()>;

// `amneziawg.exe`, found through TARNEK_AWG_BIN first.
struct AmneziaWgBinaryResolver {
  static BinaryResolver make(BinaryResolver::Options options = {});
  static QCoro::Task<std::optional<QString>> resolve();
};

// `xray.exe`, found through TARNEK_XRAY_BIN first.
struct XrayBinaryResolver {
  static BinaryResolver make(BinaryResolver::Options options = {});
  static QCoro::Task<std::optional<QString>> resolve();
};

// `tun2socks.exe`, found through TARNEK_TUN2SOCKS_BIN first.
struct Tun2socksBinaryResolver {
  static BinaryResolver make(BinaryResolver::Options options = {});
  static QCoro::Task<std::optional<QString>> resolve();
};

}  // namespace tarnek
