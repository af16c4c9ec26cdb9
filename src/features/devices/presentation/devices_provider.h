#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/async/async_value.h"
#include "core/async/broadcast.h"
#include "core/async/scheduler.h"
#include "features/devices/domain/device_repository.h"

namespace tarnek {

// What the device list is built with; every object outlives the provider.
struct DevicesProviderDeps {
  Scheduler* scheduler = nullptr;
  DeviceRepository* repository = nullptr;
  // The tunnel's settled changes (ConnectionProviders::settled); each one fetches from scratch.
  Broadcast<bool>* settled = nullptr;
  // The last settled value (ConnectionProviders::lastSettled); empty: never settled.
  std::function<std::optional<bool>()> lastSettled;
};

// The user's devices while the device page is shown. A fetch retries transient failures; when
// the tunnel has settled disconnected but the service still lists a device as connected, it
// waits 2 s and fetches once more, and that second answer is the result.
class DevicesProvider {
 public:
  using Value = AsyncValue<std::vector<DeviceDto>>;
  static constexpr Millis kSettleRecheck{2000};

  explicit DevicesProvider(DevicesProviderDeps deps);
  DevicesProvider(const DevicesProvider&) = delete;
  DevicesProvider& operator=(const DevicesProvider&) = delete;

  const Value::Snapshot& snapshot() const { return value_.snapshot(); }
  [[nodiscard]] Subscription watch(std::function<void(const Value::Snapshot&)> onChange) {
    return value_.watch(std::move(onChange));
  }
  // Fetches again, the current list (or error) staying on show meanwhile.
  void refresh() { value_.refresh(); }

 private:
  static QCoro::Task<std::vector<DeviceDto>> fetch(DevicesProviderDeps deps);

  DevicesProviderDeps deps_;
  Value value_;
  Subscription settled_;
};

}  // namespace tarnek
