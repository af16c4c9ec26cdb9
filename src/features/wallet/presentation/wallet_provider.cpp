/*
 * Keeps the wallet in value_ and refreshes it on each `settled` broadcast, whichever flag it
 * carries.
 */
#include "features/wallet/presentation/wallet_provider.h"

namespace tarnek {
namespace {

QCoro::Task<std::optional<WalletDto>> fetchWallet(WalletRepository& repository) {
  Result<WalletDto> wallet = co_await repository.getWallet();
  // The error is dropped here: watchers see an empty wallet, not the reason.
  if (wallet.isFailure()) co_return std::nullopt;
  co_return wallet.value();
}

}  // namespace

WalletProvider::WalletProvider(WalletRepository& repository, Broadcast<bool>& settled)
    : value_([&repository] { return fetchWallet(repository); }) {
  settled_ = settled.subscribe([this](bool) { value_.refresh(); });
}

}  // namespace tarnek
