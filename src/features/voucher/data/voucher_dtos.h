/*
 * Holds the outcome of a voucher redemption as a plain value that converts to and from JSON.
 */
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/json/json.h"

namespace tarnek {

// POST /vouchers/redeem: every member is required.
struct RedeemResponse {
  bool redeemed = false;
  QString planName;
  std::int64_t durationDays = 0;
  // Kept as the text received; it isn't parsed as a date.
  QString activeUntil;

  static std::optional<RedeemResponse> fromJson(const json::Json& j);
  json::Json toJson() const;
  QString toString() const;
  bool operator==(const RedeemResponse&) const = default;
};

}  // namespace tarnek
