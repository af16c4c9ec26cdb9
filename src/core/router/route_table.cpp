/*
 * Holds an ordered route list built once for a role and answers lookups by scanning it from the
 * front. match() turns a location into a route and the values for its screen, and branchStackFor()
 * follows parent patterns from that match to a full stack. locationOf() goes the other way, from a
 * name and values to a location. A RouteMatch points into routes_, so it must not be used after
 * the table is replaced or destroyed.
 */
#include "core/router/route_table.h"

#include <QStringList>
#include <algorithm>
#include <QUrl>

#include "core/router/location.h"

namespace tarnek {
namespace {

// Compares segment by segment: "/redeem/:code" against "/redeem/AB" gives code = "AB", while
// "/redeem" fails on the segment count. A match without parameters returns an empty map, which is
// not the same as absent.
std::optional<QMap<QString, QString>> matchPattern(const QString& pattern, const QString& path) {
  const QStringList want = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const QStringList have = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (want.size() != have.size()) return std::nullopt;
  QMap<QString, QString> params;
  for (qsizetype i = 0; i < want.size(); ++i) {
    if (want[i].startsWith(QLatin1Char(':'))) {
      // Decoding comes after the split, so an encoded slash ("%2F") stays inside its value and
      // does not start a new segment.
      params.insert(want[i].mid(1), QUrl::fromPercentEncoding(have[i].toUtf8()));
    } else if (want[i] != have[i]) {
      return std::nullopt;
    }
  }
  return params;
}

// Only "1" switches the flag on; an absent value, "0" or "true" all give "false".
QString isOne(const std::optional<QString>& v) {
  return v == QStringLiteral("1") ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

RouteTable::RouteTable(UserRole role) : role_(role) {
  const QString account = QStringLiteral("/account");
  const QString manage = QStringLiteral("/manage");
  routes_ = {
      {"/", "home", 0, std::nullopt},
      {"/servers", "servers", 1, std::nullopt},
      {account, "account", 2, std::nullopt},
      {"/account/plans", "plans", 2, account},
      {"/account/devices", "devices", 2, account},
      {"/account/bandwidth", "bandwidth", 2, account},
      {"/account/manual-payment", "manual-payment", 2, account},
      {"/settings", "settings", 3, std::nullopt},
      {"/settings/delete-account", "delete-account", 3, QStringLiteral("/settings")},
  };
  branchCount_ = 4;
  // Branch numbers run from 0 to branchCount_ - 1, so the count must grow together with the routes
  // of branch 4.
  if (opensManagement(role)) {
    routes_.append({manage, "manage", 4, std::nullopt});
    routes_.append({"/manage/client/:id", "manage-client", 4, manage});
    branchCount_ = 5;
  }
  routes_ += QVector<RouteDef>{
      {"/restaurando", "restaurando", std::nullopt, std::nullopt},
      {"/welcome", "welcome", std::nullopt, std::nullopt},
      {"/auth/login", "login", std::nullopt, std::nullopt, true},
      {"/auth/register", "register", std::nullopt, std::nullopt},
      {"/auth/forgot-password", "forgot-password", std::nullopt, std::nullopt},
      {"/auth/email-code", "email-code-login", std::nullopt, std::nullopt},
      {"/auth/voucher", "voucher-login", std::nullopt, std::nullopt},
      {"/redeem/:code", "redeem-deep", std::nullopt, std::nullopt},
      {"/redeem", "redeem", std::nullopt, std::nullopt},
  };
}

QString RouteTable::branchRoot(int branch) const {
  for (const auto& r : routes_) {
    // The route without a parent is the branch's first page: branch 2 gives "/account", not
    // "/account/plans". A branch with no routes falls back to "/".
    if (r.branch == branch && !r.parentPattern) return r.pattern;
  }
  return QStringLiteral("/");
}

std::optional<RouteMatch> RouteTable::match(const QString& location) const {
  const Location loc = Location::parse(location);
  for (const auto& route : routes_) {
    auto params = matchPattern(route.pattern, loc.path());
    if (!params) continue;
    // The location is stored with its query, so the same text can be matched again later and give
    // the same screen values.
    RouteMatch m{&route, location, loc.path(), *params, {}};
    const QString& n = route.name;
    if (n == QLatin1String("login") || n == QLatin1String("register")) {
      if (auto v = loc.queryValue(QStringLiteral("redeem"))) m.screenParams.insert(QStringLiteral("redeem"), *v);
    } else if (n == QLatin1String("voucher-login")) {
      if (auto v = loc.queryValue(QStringLiteral("code"))) m.screenParams.insert(QStringLiteral("code"), *v);
    } else if (n == QLatin1String("redeem-deep")) {
      m.screenParams.insert(QStringLiteral("code"), params->value(QStringLiteral("code")));
      m.screenParams.insert(QStringLiteral("autoRedeem"), isOne(loc.queryValue(QStringLiteral("auto"))));
    } else if (n == QLatin1String("redeem")) {
      // A code made only of spaces is treated as absent, and the screen then gets no "code" entry.
      const QString code = loc.queryValue(QStringLiteral("code")).value_or(QString()).trimmed();
      if (!code.isEmpty()) m.screenParams.insert(QStringLiteral("code"), code);
      m.screenParams.insert(QStringLiteral("autoRedeem"), isOne(loc.queryValue(QStringLiteral("auto"))));
    } else if (n == QLatin1String("manage-client")) {
      m.screenParams.insert(QStringLiteral("id"), params->value(QStringLiteral("id")));
    }
    return m;
  }
  return std::nullopt;
}

QStringList RouteTable::branchStackFor(const RouteMatch& match) const {
  // "/account/plans?x=1" gives "/account" below "/account/plans?x=1": the top page keeps its
  // query. Parents are added as bare patterns, so a parent pattern must not contain a ":name"
  // segment.
  QStringList stack{match.location};
  auto parent = match.route->parentPattern;
  while (parent) {
    stack.prepend(*parent);
    const auto it = std::find_if(routes_.begin(), routes_.end(), [&](const RouteDef& r) { return r.pattern == *parent; });
    parent = it == routes_.end() ? std::nullopt : it->parentPattern;
  }
  return stack;
}

std::optional<QString> RouteTable::locationOf(const QString& name, const QMap<QString, QString>& params) const {
  for (const auto& route : routes_) {
    if (route.name != name) continue;
    QStringList parts;
    for (const auto& seg : route.pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
      if (!seg.startsWith(QLatin1Char(':'))) {
        parts.append(seg);
        continue;
      }
      const QString value = params.value(seg.mid(1));
      // An empty value would drop its segment, leaving "/manage/client", which no longer fits the
      // three-segment pattern. Percent-encoding leaves dots alone, so "." and ".." would come out
      // as relative path segments.
      if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String("..")) return std::nullopt;
      // A slash in the value becomes "%2F", which matchPattern() decodes again.
      parts.append(QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    // The pattern "/" has no segments, so the empty join still gives "/".
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
  }
  return std::nullopt;
}

}  // namespace tarnek
