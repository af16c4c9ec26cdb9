#pragma once

#include <QString>

#include "core/tunnel/tunnel_types.h"

namespace tarnek {

// True when the configuration carries obfuscation with at least one of its nine values.
bool hasAmneziaWgParams(const TunnelConfig& config);

// The AmneziaWG configuration text: the wg-quick text with the present obfuscation values
// ("Jc", "Jmin", "Jmax", "S1", "S2", "H1"-"H4", in that order) after the DNS line, every line
// ending with a line feed. Call validateWireGuardFields first.
QString buildAmneziaWgQuickConfig(const TunnelConfig& config);

}  // namespace tarnek
