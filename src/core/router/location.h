#pragma once

#include <QString>
#include <QVector>
#include <optional>
#include <utility>

namespace tarnek {

// A URL-style location: a path and an ordered query ("/redeem/AB?auto=1").
class Location {
 public:
  // Splits at the first "?"; query names and values are percent-decoded ("+" stays "+"). A
  // trailing "/" is dropped from any path but "/"; an empty path is "/".
  static Location parse(const QString& text);

  const QString& path() const { return path_; }
  const QVector<std::pair<QString, QString>>& query() const { return query_; }
  // The first value of `name`; absent when the name does not occur.
  std::optional<QString> queryValue(const QString& name) const;

  // Path plus the query, values percent-encoded as one query value each ("+" included).
  QString toString() const;

  Location withQuery(QString name, QString value) const;

 private:
  QString path_;
  QVector<std::pair<QString, QString>> query_;
};

// A location with one query parameter set: percent-encodes the value.
QString encodeQueryValue(const QString& value);

}  // namespace tarnek
