#pragma once

#include "features/connection/data/connection_records.h"

namespace tarnek {

// The service's health values held to sane bounds: interval 1–3,600 s, timeout 1–60 s,
// threshold 1–100. Values below 1 take the defaults, values above a bound take the bound, so
// no product of them can overflow or wrap a timer. HealthCheckConfig::fromJson applies it, and
// the health monitor again to whatever it is given.
HealthCheckConfig boundedHealthCheck(const HealthCheckConfig& config);

}  // namespace tarnek
