/*
 * Turns location text into a path plus ordered query pairs and back again. parse() percent-decodes
 * each name and value once, queryValue() searches the decoded pairs, and toString() encodes them
 * again, so a value holding "&" or "=" survives the round trip. The path is kept percent-encoded
 * as it came.
 */
#include "core/router/location.h"

#include <QUrl>

namespace tarnek {
namespace {
QString decode(const QString& part) { return QUrl::fromPercentEncoding(part.toUtf8()); }
}  // namespace

QString encodeQueryValue(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

Location Location::parse(const QString& text) {
  Location loc;
  const auto mark = text.indexOf(QLatin1Char('?'));
  QString path = mark < 0 ? text : text.left(mark);
  const QString query = mark < 0 ? QString() : text.mid(mark + 1);
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  // "?a=1" has nothing before the mark and so becomes "/" with one parameter.
  if (path.isEmpty()) path = QStringLiteral("/");
  loc.path_ = path;
  if (!query.isEmpty()) {
    for (const auto& item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
      const auto eq = item.indexOf(QLatin1Char('='));
      // A bare name such as "auto" gets an empty value, and toString() then writes it as "auto=".
      if (eq < 0) {
        loc.query_.append({decode(item), QString()});
      } else {
        loc.query_.append({decode(item.left(eq)), decode(item.mid(eq + 1))});
      }
    }
  }
  return loc;
}

std::optional<QString> Location::queryValue(const QString& name) const {
  for (const auto& [key, value] : query_) {
    if (key == name) return value;
  }
  return std::nullopt;
}

QString Location::toString() const {
  QString out = path_;
  for (qsizetype i = 0; i < query_.size(); ++i) {
    out += i == 0 ? QLatin1Char('?') : QLatin1Char('&');
    out += encodeQueryValue(query_[i].first) + QLatin1Char('=') + encodeQueryValue(query_[i].second);
  }
  return out;
}

Location Location::withQuery(QString name, QString value) const {
  Location copy = *this;
  copy.query_.append({std::move(name), std::move(value)});
  return copy;
}

}  // namespace tarnek
