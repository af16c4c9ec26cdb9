/*
 * Keeps request paths well formed: segment() encodes one outside id for insertion into a path, and
 * check() validates the assembled path character by character and then segment by segment. Both
 * answer with the same invalidPathError() and keep no state between calls.
 */
#include "core/network/api_path.h"

#include <QUrl>

namespace tarnek::http::api_path {

namespace {
bool isPathChar(QChar c) {
  // Tested before the narrowing cast: U+0141 cut to one byte would become 0x41 and pass as 'A'.
  if (c.unicode() >= 0x80) return false;
  const char a = static_cast<char>(c.unicode());
  if ((a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z') || (a >= '0' && a <= '9')) return true;
  return QByteArrayView("-._~!$&'()*+,;=:@/%").contains(a);
}
bool isHex(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
bool hasControl(const QString& text) {
  for (QChar c : text) {
    if (c.category() == QChar::Other_Control || c.unicode() == 0x2028 || c.unicode() == 0x2029) return true;
  }
  return false;
}
}  // namespace

AppError invalidPathError() {
  return AppError(QStringLiteral("INVALID_REQUEST_PATH"), QStringLiteral("Ruta de solicitud no válida."));
}

Result<QString> segment(const QString& id) {
  if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || hasControl(id)) {
    return Failure{invalidPathError()};
  }
  // The slash is encoded too, so "a/b" becomes "a%2Fb" and stays one segment; an id "%2e" becomes
  // "%252e", which check() decodes once to "%2e", not to a dot.
  return Success{QString::fromLatin1(QUrl::toPercentEncoding(id))};
}

std::optional<AppError> check(const QString& path) {
  if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("://"))) return invalidPathError();
  for (qsizetype i = 0; i < path.size(); ++i) {
    const QChar c = path.at(i);
    if (!isPathChar(c)) return invalidPathError();  // also '?', '#', spaces, controls, '\'
    if (c == QLatin1Char('%') && (i + 2 >= path.size() || !isHex(path.at(i + 1)) || !isHex(path.at(i + 2)))) {
      return invalidPathError();
    }
  }
  // Segment by segment, decoded only when it holds an escape (an escape never decodes to nothing).
  for (qsizetype start = 1; start <= path.size();) {
    qsizetype end = path.indexOf(QLatin1Char('/'), start);
    const bool last = end < 0;
    if (last) end = path.size();
    const QStringView raw = QStringView(path).mid(start, end - start);
    // An empty last segment is let through, so "/" and "/users/" pass while "/a//b" is refused.
    if (raw.isEmpty() && !last) return invalidPathError();
    // Dots are compared after decoding, so "%2E%2e" is refused like "..".
    const QString decoded = raw.contains(QLatin1Char('%')) ? QUrl::fromPercentEncoding(raw.toLatin1()) : QString();
    const QStringView plain = decoded.isNull() ? raw : QStringView(decoded);
    if (plain == QLatin1String(".") || plain == QLatin1String("..")) return invalidPathError();
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace tarnek::http::api_path
