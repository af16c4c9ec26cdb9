/*
 * Turns wallet snapshots into the content of the reserve card. attach() subscribes to the
 * provider, a snapshot that isn't loading goes through the pure reserveLook(), and the new look is
 * stored before changed() tells QML to read it.
 */
#include "features/wallet/presentation/reserve_card_view_model.h"

#include <cmath>

#include "core/utils/rounding.h"

namespace tarnek {
namespace {

std::function<WalletProvider*()>& dependencySource() {
  static std::function<WalletProvider*()> make;
  return make;
}

}  // namespace

ReserveLook reserveLook(const std::optional<WalletDto>& wallet) {
  ReserveLook look;
  if (!wallet) return look;
  const WalletDto& w = *wallet;
  // The card hides only when all three are missing. A balance of 2 with a reserve of 0 still shows
  // it, as exhausted.
  if (w.balanceGb <= 0 && w.reserveGb <= 0 && !w.autoReloadEnabled) return look;
  look.shown = true;
  if (w.reserveGb > 0) {
    look.hasReserve = true;
    // Whole amounts drop the decimal: 3.0 gives "3 GB", 2.5 gives "2.5 GB".
    const bool whole = std::floor(w.reserveGb) == w.reserveGb;
    look.amount = formatFixedHalfUp(w.reserveGb, whole ? 0 : 1) + QStringLiteral(" GB");
    look.text = w.isReserveAutoReload()
                    ? QStringLiteral("Se irán activando solos cuando uses tus datos. No tienes que hacer nada.")
                    : QStringLiteral("GB comprados por adelantado, listos para usar.");
  } else {
    look.title = QStringLiteral("Reserva agotada");
    look.text = QStringLiteral("Pídele a quien te recarga que añada más datos a tu reserva.");
  }
  return look;
}

ReserveCardViewModel::ReserveCardViewModel(QObject* parent) : QObject(parent) {
  if (dependencySource()) attach(dependencySource()());
}

ReserveCardViewModel::~ReserveCardViewModel() = default;

void ReserveCardViewModel::setDependencies(std::function<WalletProvider*()> make) {
  dependencySource() = std::move(make);
}

void ReserveCardViewModel::attach(WalletProvider* wallet) {
  // The old subscription ends first, so the former provider can't overwrite the look. Attaching
  // null stops here and leaves the last look in place.
  watch_.reset();
  wallet_ = wallet;
  if (wallet_ == nullptr) return;
  // While a re-fetch runs the card keeps the previous wallet.
  watch_ = wallet_->watch([this](const WalletProvider::Value::Snapshot& snap) {
    if (snap.loading) return;
    // The snapshot may have no value, or hold an empty optional after a failed fetch; both hide
    // the card.
    look_ = reserveLook(snap.value ? *snap.value : std::nullopt);
    emit changed();
  });
}

}  // namespace tarnek
