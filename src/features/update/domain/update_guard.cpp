/*
 * Orders versions by three numbers and matches hashes as normalised text; compare relies on parts
 * to turn even malformed text into numbers.
 */
#include "features/update/domain/update_guard.h"

#include <QStringList>
#include <algorithm>

namespace tarnek {

// For example, "1.10.2-beta" is cut to "1.10.2" and gives {1, 10, 2}, while "v2.1" gives {0, 1,
// 0}.
std::array<std::uint64_t, 3> UpdateGuard::parts(const QString& version) {
  qsizetype cut = version.size();
  for (qsizetype i = 0; i < version.size(); ++i) {
    if (version[i] == u'+' || version[i] == u'-') {
      cut = i;
      break;
    }
  }
  const QStringList pieces = version.left(cut).split(u'.');
  std::array<std::uint64_t, 3> out{0, 0, 0};
  for (qsizetype i = 0; i < pieces.size() && i < 3; ++i) {
    const QString piece = pieces[i].trimmed();
    const bool digits = !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), [](QChar c) {
      return c >= u'0' && c <= u'9';
    });
    bool ok = false;
    const qulonglong n = digits ? piece.toULongLong(&ok, 10) : 0;
    out[static_cast<std::size_t>(i)] = ok ? n : 0;
  }
  return out;
}

int UpdateGuard::compare(const QString& a, const QString& b) {
  const auto x = parts(a);
  const auto y = parts(b);
  for (std::size_t i = 0; i < 3; ++i) {
    // The first difference decides, numerically: 1.9.9 is older than 1.10.0 because 9 < 10.
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

bool UpdateGuard::hashMatches(const QString& expected, const QString& actual) {
  const QString e = expected.trimmed().toLower();
  // Without this, two empty texts would count as a match.
  if (e.isEmpty()) return false;
  return e == actual.trimmed().toLower();
}

}  // namespace tarnek
