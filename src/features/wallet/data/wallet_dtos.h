#pragma once

#include <QString>
#include <optional>

#include "core/json/json.h"

namespace tarnek {

// GET /wallet: every member may be absent or null.
struct WalletDto {
  double balanceGb = 0;
  double reserveGb = 0;
  bool autoReloadEnabled = false;
  QString autoReloadSource = QStringLiteral("card");
  double autoReloadGb = 0;
  bool hasSavedCard = false;

  // Automatic top-up from the reserve.
  bool isReserveAutoReload() const { return autoReloadEnabled && autoReloadSource == QLatin1String("reserve"); }

  static std::optional<WalletDto> fromJson(const json::Json& j);
  json::Json toJson() const;
  QString toString() const;
  bool operator==(const WalletDto&) const = default;
};

}  // namespace tarnek
