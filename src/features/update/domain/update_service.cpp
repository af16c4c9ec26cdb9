/*
 * Fetches the version manifest and judges the running version against it. check reads the running
 * version and the install source, sends the request and hands a usable answer to infoFor, which
 * sets the forced flag.
 */
#include "features/update/domain/update_service.h"

#include "core/config/app_config.h"
#include "features/update/domain/update_guard.h"

namespace tarnek {

UpdateService::UpdateService(ApiClient& api, InstallSourceResolver* resolver, RunningVersion runningVersion)
    : api_(api), runningVersion_(std::move(runningVersion)) {
  if (!resolver) {
    ownResolver_ = std::make_unique<InstallSourceResolver>();
    resolver = ownResolver_.get();
  }
  // A resolver passed in is only borrowed, so it must outlive this service.
  resolver_ = resolver;
  if (!runningVersion_) runningVersion_ = [] { return config::appVersion(); };
}

UpdateInfo UpdateService::infoFor(const QString& current, AppVersionDto manifest) {
  UpdateInfo info;
  // Running 1.2.0 against a mandatory release with minimum 1.3.0 is forced; running 1.3.0 is not.
  info.forced = UpdateGuard::isUpgrade(current, manifest.minSupported) && manifest.mandatory;
  info.current = current;
  info.manifest = std::move(manifest);
  return info;
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::check() {
  // Read first, so that an exception here leaves before any request is sent.
  const QString current = runningVersion_();
  const InstallSource source = co_await resolver_->resolve();
  const http::QueryParameters query{{QStringLiteral("platform"), QStringLiteral("windows")},
                                    {QStringLiteral("install_source"), installSourceName(source)}};
  auto answer = co_await api_.get(QStringLiteral("/app/version"), &AppVersionDto::fromJson, query);
  if (answer.isFailure()) co_return std::nullopt;
  co_return infoFor(current, std::move(answer).value());
}

}  // namespace tarnek
