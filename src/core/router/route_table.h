#pragma once

#include <QMap>
#include <QString>
#include <QVector>
#include <optional>

#include "core/auth/user_role.h"

namespace tarnek {

// One route: a path pattern with ":name" segments, the route's name and, for the tab shell's
// routes, the branch it lives in.
struct RouteDef {
  QString pattern;
  QString name;
  std::optional<int> branch;             // tab shell branch, absent for pages outside the shell
  std::optional<QString> parentPattern;  // child routes: the route below it in the stack
  // Its screen takes the user on after any sign-in while it is in the stack (the password
  // sign-in screen follows the session), so the redirect leaves that navigation to it.
  bool leavesOnSignIn = false;
};

// A location matched against the table.
struct RouteMatch {
  const RouteDef* route = nullptr;
  QString location;                 // the full location, query included
  QString path;
  QMap<QString, QString> pathParams;
  QMap<QString, QString> screenParams;  // what the route passes to its screen
};

// The routes of the client, in matching order; the management branch only for admin/seller.
class RouteTable {
 public:
  explicit RouteTable(UserRole role);

  UserRole role() const { return role_; }
  const QVector<RouteDef>& routes() const { return routes_; }
  int branchCount() const { return branchCount_; }
  // The first location of a branch ("/", "/servers", ...).
  QString branchRoot(int branch) const;

  std::optional<RouteMatch> match(const QString& location) const;
  // The stack a branch shows for a matched route: its parents first, then the route.
  QStringList branchStackFor(const RouteMatch& match) const;

  // The location of a named route with its path parameters filled in; absent for an unknown
  // name or a missing parameter.
  std::optional<QString> locationOf(const QString& name, const QMap<QString, QString>& params = {}) const;

 private:
  UserRole role_;
  QVector<RouteDef> routes_;
  int branchCount_ = 0;
};

}  // namespace tarnek
