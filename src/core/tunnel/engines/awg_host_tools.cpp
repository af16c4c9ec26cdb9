/*
 * Turns two counter texts into one pair, ignoring further pieces; one bad text spoils both, so
 * "120" and "x" give (-1, -1).
 */
#include "core/tunnel/engines/awg_host_tools.h"

namespace tarnek {

std::pair<std::int64_t, std::int64_t> adapterBytesFrom(const QStringList& pieces) {
  if (pieces.size() < 2) return {-1, -1};
  bool inOk = false;
  bool outOk = false;
  const qlonglong in = pieces.at(0).trimmed().toLongLong(&inOk);
  const qlonglong out = pieces.at(1).trimmed().toLongLong(&outOk);
  if (!inOk || !outOk) return {-1, -1};
  return {in, out};
}

}  // namespace tarnek
