#pragma once

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

#include "core/async/scheduler.h"
#include "core/platform/platform_paths.h"
#include "core/platform/process_runner.h"

namespace tarnek {

// Removal of a tunnel service an earlier run left installed, through `sc.exe`. Only a service
// whose command line names a configuration inside the client's own configuration folder
// (`<ProgramData>\TarnekVPN`) is stopped and deleted: a user's own tunnel that shares the name
// is left alone.
struct TunnelServicePurgeOptions {
  std::optional<bool> isWindows;            // absent: Windows; false: nothing runs
  std::shared_ptr<ProcessRunner> runProcess;  // null: a runner of the platform's own
  Scheduler* scheduler = nullptr;           // the settling wait; null: Scheduler::system()
  PlatformPaths paths = PlatformPaths::system();  // SystemRoot and ProgramData
  Millis toolTimeLimit{10000};
};

// "wg0", then "WireGuardTunnel$wg0". True when at least one service was removed; a removal
// is followed by a 700 ms wait so the service manager lets go of it.
QCoro::Task<bool> purgeStaleWireGuardService(TunnelServicePurgeOptions options = {});
// "AmneziaWGTunnel$tarnekawg".
QCoro::Task<bool> purgeStaleAmneziaWgService(TunnelServicePurgeOptions options = {});

// The client's configuration folder: `<ProgramData>\TarnekVPN`.
QString clientConfigFolder(const PlatformPaths& paths);

// Whether `sc qc` output shows a command line naming a ".conf" file directly inside `folder`
// (compared ignoring letter case and slash direction).
bool serviceUsesConfigIn(const QString& scQcOutput, const QString& folder);

}  // namespace tarnek
