#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

#include "core/router/app_redirect.h"
#include "core/router/route_table.h"

namespace tarnek {

// What the router reads at every navigation: the session status, the signed-in flag and
// whether the user has been through the welcome screen.
struct RouterInputs {
  std::function<AuthStatus()> status;
  std::function<bool()> signedIn;
  std::function<bool()> onboarded;
};

// Navigation state: the tab shell with one stack per branch, or a stack of pages outside it,
// and pages pushed over either. Every navigation runs through the redirect first.
class AppRouter : public QObject {
  Q_OBJECT

 public:
  AppRouter(RouterInputs inputs, UserRole role, QObject* parent = nullptr);

  const RouteTable& table() const { return table_; }
  UserRole role() const { return table_.role(); }

  // The location on top, query included ("/" at first, before any navigation).
  QString location() const;
  // The matched page on top; absent while the error page shows.
  std::optional<RouteMatch> currentMatch() const;
  // Set when the location matched no route or redirects looped.
  const QString& errorLocation() const { return errorLocation_; }
  bool showsError() const { return showsError_; }

  bool shellVisible() const { return shellVisible_; }
  int currentBranch() const { return currentBranch_; }
  const QVector<QStringList>& branchStacks() const { return branchStacks_; }
  // Pages above the shell (or the page outside it), bottom first.
  const QStringList& rootStack() const { return rootStack_; }

  // The first navigation, to the initial location.
  void start(const QString& initialLocation = routes::kHome);
  void go(const QString& location);
  void push(const QString& location);
  bool canPop() const;
  void pop();
  // Go back one page, or to `fallback` when there is nothing to go back to.
  void cerrarPantalla(const QString& fallback);
  // Shows branch `index`; with `initialLocation` it also returns to the branch's first page.
  void goBranch(int index, bool initialLocation = false);
  // The tab bar's choice: choosing the selected tab again pops back to its root page.
  void irA(int index) { goBranch(index, index == currentBranch_); }

  // Re-runs the redirect on the current location (the session status changed). A finished
  // sign-in is left to a page in the stack that takes the user on itself (leavesOnSignIn).
  void refresh();
  // A new role rebuilds the branches (their stacks are dropped) and re-runs the redirect; the
  // pages outside the shell stay while they all still match.
  void setRole(UserRole role);

 signals:
  void changed();

 private:
  RedirectContext context() const;
  // Resolves redirects; on success the final match, else the error page is set.
  std::optional<RouteMatch> resolve(const QString& location);
  void showError(const QString& location);
  bool signInLeftToAPage() const;
  void resetBranches();

  RouterInputs inputs_;
  RouteTable table_;
  QVector<QStringList> branchStacks_;
  QStringList rootStack_;
  int currentBranch_ = 0;
  bool shellVisible_ = true;
  bool showsError_ = false;
  QString errorLocation_;
};

}  // namespace tarnek
