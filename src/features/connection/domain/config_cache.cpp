/*
 * Reads and writes protocol names in one key-value box, and empties that box and a second one on
 * request.
 */
#include "features/connection/domain/config_cache.h"

#include "core/utils/iso_date.h"

namespace tarnek {

QCoro::Task<Result<void>> ConfigCache::saveLastSuccessfulProtocol(VpnProtocol protocol) {
  // The name goes in first, so a failed write returns before the time is touched.
  auto r = config_.putText(kLastProtocol, vpnProtocolName(protocol));
  if (r.isFailure()) co_return r;
  co_return config_.putText(kLastProtocolAt, toLocalIsoMicros(now_()));
}

QCoro::Task<std::optional<VpnProtocol>> ConfigCache::getLastSuccessfulProtocol() {
  const auto v = config_.getText(kLastProtocol);
  co_return v ? vpnProtocolFromName(*v) : std::nullopt;
}

std::optional<VpnProtocol> ConfigCache::getPinnedProtocol() const {
  const auto v = config_.getText(kPinnedProtocol);
  return v ? vpnProtocolFromName(*v) : std::nullopt;
}

QCoro::Task<Result<void>> ConfigCache::savePinnedProtocol(std::optional<VpnProtocol> protocol) {
  // No protocol means unpin: the key is removed, and getPinnedProtocol then finds nothing.
  if (protocol) co_return config_.putText(kPinnedProtocol, vpnProtocolName(*protocol));
  co_return config_.remove(kPinnedProtocol);
}

QCoro::Task<Result<void>> ConfigCache::clearAll() {
  // A failure here leaves the config box untouched.
  auto r = profiles_.clear();
  if (r.isFailure()) co_return r;
  co_return config_.clear();
}

}  // namespace tarnek
