/*
 * Runs the update check on first read, on request and on a timer, then publishes the outcome.
 * Checks may overlap: each takes a generation number, and only the newest stores its result. The
 * shared alive flag tells a waiting check that the provider is gone, so it must be tested before
 * self is touched.
 */
#include "features/update/domain/app_update_provider.h"

#include "core/async/tasks.h"
#include "core/utils/logger.h"

namespace tarnek {

AppUpdateProvider::AppUpdateProvider(Check check, Scheduler& scheduler)
    : check_(std::move(check)), scheduler_(scheduler) {}

AppUpdateProvider::~AppUpdateProvider() {
  *alive_ = false;
  recheck_.cancel();
  changes.close();
}

const std::optional<UpdateInfo>& AppUpdateProvider::value() {
  if (!started_) {
    started_ = true;
    runCheck();
  }
  return value_;
}

void AppUpdateProvider::runCheck() {
  recheck_ = scheduler_.singleShot(kRecheckInterval, [this] { runCheck(); });
  fireAndForget(run(this, alive_, ++generation_));
}

QCoro::Task<void> AppUpdateProvider::run(AppUpdateProvider* self, std::shared_ptr<bool> alive, std::uint64_t generation) {
  ++self->running_;
  std::optional<UpdateInfo> result;
  try {
    result = co_await self->check_();
  } catch (...) {
    // Reading the running version failed: no result for the gates.
    detail::logLostException("update check");
    result.reset();
  }
  if (!*alive) co_return;
  // Superseded checks count down too; otherwise checking() would stay true.
  --self->running_;
  if (generation != self->generation_) co_return;  // a newer check is under way
  self->value_ = std::move(result);
  self->changes.publish(self->value_);
}

}  // namespace tarnek
