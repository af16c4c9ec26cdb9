#include "features/devices/presentation/devices_provider.h"

#include <algorithm>

#include "core/network/resilient_fetch.h"

namespace tarnek {
namespace {

QCoro::Task<std::vector<DeviceDto>> fetchDevicesResilient(Scheduler& scheduler, DeviceRepository& repository) {
  return fetchResilient<std::vector<DeviceDto>>(scheduler, [&repository] { return repository.getDevices(); });
}

}  // namespace

DevicesProvider::DevicesProvider(DevicesProviderDeps deps)
    : deps_(std::move(deps)), value_([this] { return fetch(deps_); }) {
  if (deps_.settled) settled_ = deps_.settled->subscribe([this](bool) { value_.restart(); });
}

QCoro::Task<std::vector<DeviceDto>> DevicesProvider::fetch(DevicesProviderDeps deps) {
  // `deps` is a copy: the frame may outlive the provider while a fetch is on its way.
  const std::optional<bool> settled = deps.lastSettled ? deps.lastSettled() : std::nullopt;
  std::vector<DeviceDto> first = co_await fetchDevicesResilient(*deps.scheduler, *deps.repository);
  const bool anyConnected = std::any_of(first.cbegin(), first.cend(), [](const DeviceDto& d) { return d.isConnected(); });
  if (settled.has_value() && !*settled && anyConnected) {
    // The service may not have seen the tunnel go down yet.
    co_await deps.scheduler->sleep(kSettleRecheck);
    co_return co_await fetchDevicesResilient(*deps.scheduler, *deps.repository);
  }
  co_return first;
}

}  // namespace tarnek
