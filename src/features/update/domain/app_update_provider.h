#pragma once

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/broadcast.h"
#include "core/async/scheduler.h"
#include "features/update/domain/update_info.h"

namespace tarnek {

// The latest update check result. The first read starts a check; each check also arms a
// 24-hour timer that runs the next one. The previous result stays readable while a check runs;
// a completed check replaces it (a failed one with "no result").
class AppUpdateProvider {
 public:
  using Check = std::function<QCoro::Task<std::optional<UpdateInfo>>()>;
  static constexpr Millis kRecheckInterval{86'400'000};

  AppUpdateProvider(Check check, Scheduler& scheduler);
  ~AppUpdateProvider();
  AppUpdateProvider(const AppUpdateProvider&) = delete;
  AppUpdateProvider& operator=(const AppUpdateProvider&) = delete;

  // The latest result; the first call starts the first check.
  const std::optional<UpdateInfo>& value();
  // The latest result, starting nothing.
  const std::optional<UpdateInfo>& current() const { return value_; }
  bool checking() const { return running_ > 0; }
  // Checks now (the next daily check counts from here); the last result stays meanwhile.
  void refresh() {
    started_ = true;
    runCheck();
  }

  // Every completed check's result.
  Broadcast<std::optional<UpdateInfo>> changes;

 private:
  void runCheck();
  static QCoro::Task<void> run(AppUpdateProvider* self, std::shared_ptr<bool> alive, std::uint64_t generation);

  Check check_;
  Scheduler& scheduler_;
  bool started_ = false;
  int running_ = 0;
  std::uint64_t generation_ = 0;
  std::optional<UpdateInfo> value_;
  TimerHandle recheck_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Set by the forced-update screen's "Continue without updating"; never reset while the process
// lives.
class ForcedUpdateBypass {
 public:
  bool value() const { return bypassed_; }
  void set() {
    if (bypassed_) return;
    bypassed_ = true;
    changes.publish(true);
  }
  Broadcast<bool> changes;

 private:
  bool bypassed_ = false;
};

}  // namespace tarnek
