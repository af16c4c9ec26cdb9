#pragma once

#include <optional>

#include "core/async/async_value.h"
#include "core/async/broadcast.h"
#include "features/wallet/domain/wallet_repository.h"

namespace tarnek {

// The wallet while the reserve card is shown: fetched on the first watch and again on every
// settled change of the tunnel; any failure answers no wallet (never an error, no retry).
class WalletProvider {
 public:
  using Value = AsyncValue<std::optional<WalletDto>>;

  WalletProvider(WalletRepository& repository, Broadcast<bool>& settled);
  WalletProvider(const WalletProvider&) = delete;
  WalletProvider& operator=(const WalletProvider&) = delete;

  const Value::Snapshot& snapshot() const { return value_.snapshot(); }
  [[nodiscard]] Subscription watch(std::function<void(const Value::Snapshot&)> onChange) {
    return value_.watch(std::move(onChange));
  }
  void refresh() { value_.refresh(); }

 private:
  Value value_;
  Subscription settled_;
};

}  // namespace tarnek
