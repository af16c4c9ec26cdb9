#pragma once

#include <QString>

#include "features/connection/data/connection_records.h"

namespace tarnek {

// How a transport profile is named and coloured on screen.
struct TransportDisplay {
  QString shortName;
  QString fullName;
  QString color;  // "#RRGGBB"

  static TransportDisplay resolve(const ConnectionProfile& profile);
  static QString fullNameFor(const ConnectionProfile& profile) { return resolve(profile).fullName; }
  static QString colorFor(const ConnectionProfile& profile) { return resolve(profile).color; }
  bool operator==(const TransportDisplay&) const = default;
};

}  // namespace tarnek
