#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/network/api_client.h"
#include "features/update/domain/install_source.h"
#include "features/update/domain/update_info.h"

namespace tarnek {

// Asks the service which version is current and whether the running one may still be used.
class UpdateService {
 public:
  // The running version; may throw when the package information cannot be read.
  using RunningVersion = std::function<QString()>;

  // `resolver` null: a resolver of its own. `runningVersion` empty: the compiled-in version.
  UpdateService(ApiClient& api, InstallSourceResolver* resolver = nullptr, RunningVersion runningVersion = {});

  // GET /app/version?platform=windows&install_source=<source>; nullopt when the service gave no
  // usable answer. An error reading the running version is thrown.
  QCoro::Task<std::optional<UpdateInfo>> check();

  // forced = current below the minimum and the release mandatory.
  static UpdateInfo infoFor(const QString& current, AppVersionDto manifest);

 private:
  ApiClient& api_;
  std::unique_ptr<InstallSourceResolver> ownResolver_;
  InstallSourceResolver* resolver_;
  RunningVersion runningVersion_;
};

}  // namespace tarnek
