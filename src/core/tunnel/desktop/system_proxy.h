#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/platform_paths.h"
#include "core/platform/process_runner.h"

namespace tarnek {

// The per-user Internet proxy of Windows (HKCU ...\Internet Settings), pointed at the Xray
// sidecar's local HTTP proxy while a proxy-mode connection runs. The user's own values are
// saved before ours go in (in memory and in an owner-only `system_proxy_saved.json` in the
// application-support folder) and put back afterwards. Elsewhere there is no such proxy:
// `enable` answers false and nothing is run or written.
class SystemProxy {
 public:
  struct Options {
    std::shared_ptr<ProcessRunner> runner;          // runs reg.exe; null: the platform's runner
    PlatformPaths paths = PlatformPaths::system();  // SystemRoot, application-support folder
    bool windows = runsOnWindows();
    // The settings-changed notice; null: wininet on Windows, nothing elsewhere.
    std::function<void()> notifySettingsChanged;
    Millis toolTimeLimit{10000};
  };

  SystemProxy();
  explicit SystemProxy(Options options);

  // Saves the user's values, then points the proxy at host:httpPort and switches it on.
  QCoro::Task<bool> enable(QString host, int httpPort);
  // Puts the saved values back (deleting those that were absent); without a saved copy,
  // switches the proxy off.
  QCoro::Task<void> disable();
  // The registry work. On: ProxyServer, ProxyOverride "<local>", ProxyEnable 1; a failure
  // undoes what was changed. Off: ProxyEnable 0 only. True only when every reg run exited 0.
  QCoro::Task<bool> winSet(QString host, int port, bool on);
  // At start-up: a proxy left on pointing at our port is switched back to the saved values (or
  // off when there are none); true when that happened. The saved copy is dropped afterwards.
  QCoro::Task<bool> clearStaleProxy();

  // ProxyServer is one of 127.0.0.1, localhost, ::1 with port 10809 (trimmed, any case).
  static bool isOurStaleProxy(const std::optional<QString>& value);

  static QString internetSettingsKey();
  QString regPath() const;
  QString savedCopyPath() const;

  static constexpr int kHttpPort = 10809;

  // The three values; absent ones are not set in the registry.
  struct Values {
    std::optional<QString> server;
    std::optional<QString> override;
    std::optional<quint32> enable;
    bool operator==(const Values&) const = default;
  };

 private:
  QCoro::Task<ProcessResult> reg(QStringList arguments);
  QCoro::Task<std::optional<Values>> readValues();
  QCoro::Task<bool> switchOn(QString host, int port, Values before);
  QCoro::Task<bool> restore(Values values);
  QCoro::Task<bool> switchOff();
  QCoro::Task<bool> setString(QString name, QString value);
  QCoro::Task<bool> setDword(QString name, quint32 value);
  QCoro::Task<bool> deleteValue(QString name);
  QCoro::Task<bool> putString(QString name, std::optional<QString> value);
  QCoro::Task<bool> putDword(QString name, std::optional<quint32> value);
  void notify();

  std::optional<Values> loadSavedCopy() const;
  void storeSavedCopy(const Values& values);
  void dropSavedCopy();

  Options options_;
  std::optional<Values> saved_;
};

}  // namespace tarnek
