/*
 * Converts the wallet reply to a WalletDto and back. Reading tolerates gaps by falling back to
 * defaults; only an error reported by the reader turns the whole result into nullopt.
 */
#include "features/wallet/data/wallet_dtos.h"

#include "core/json/record_reader.h"

namespace tarnek {

std::optional<WalletDto> WalletDto::fromJson(const json::Json& j) {
  json::RecordReader r(j);
  WalletDto w;
  // These fallbacks match the struct's defaults, so "{}" reads as 0 GB everywhere with auto reload
  // off.
  w.balanceGb = r.number("balance_gb").value_or(0);
  w.reserveGb = r.number("reserve_gb").value_or(0);
  w.autoReloadEnabled = r.flag("auto_reload_enabled").value_or(false);
  // Assigned only when present, so a missing source keeps the member's "card".
  if (auto source = r.text("auto_reload_source")) w.autoReloadSource = *source;
  w.autoReloadGb = r.number("auto_reload_gb").value_or(0);
  w.hasSavedCard = r.flag("has_saved_card").value_or(false);
  if (!r.ok()) return std::nullopt;
  return w;
}

json::Json WalletDto::toJson() const {
  json::Json j = json::Json::object();
  j["balance_gb"] = balanceGb;
  j["reserve_gb"] = reserveGb;
  j["auto_reload_enabled"] = autoReloadEnabled;
  j["auto_reload_source"] = json::str(autoReloadSource);
  j["auto_reload_gb"] = autoReloadGb;
  j["has_saved_card"] = hasSavedCard;
  return j;
}

QString WalletDto::toString() const {
  // QString::number() keeps six significant digits, so 1234.5678 prints as 1234.57; toJson()
  // passes the double on unrounded.
  return QStringLiteral(
             "WalletDto(balanceGb: %1, reserveGb: %2, autoReloadEnabled: %3, autoReloadSource: %4, autoReloadGb: %5, "
             "hasSavedCard: %6)")
      .arg(QString::number(balanceGb), QString::number(reserveGb), json::shown(autoReloadEnabled), autoReloadSource,
           QString::number(autoReloadGb), json::shown(hasSavedCard));
}

}  // namespace tarnek
