/*
 * Keeps the navigation state: a stack of locations for each branch, a root stack shown over the
 * branches or in place of them, and an error location. go and push first resolve the target
 * through the redirects and the route table, then change the stacks and emit changed. location()
 * reads the state back in a fixed order: the error, the top of the root stack, the top of the
 * current branch.
 */
#include "core/router/app_router.h"

#include <algorithm>

namespace tarnek {

AppRouter::AppRouter(RouterInputs inputs, UserRole role, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)), table_(role) {
  resetBranches();
}

void AppRouter::resetBranches() {
  branchStacks_.clear();
  for (int i = 0; i < table_.branchCount(); ++i) branchStacks_.append(QStringList{table_.branchRoot(i)});
  // Keeps the current branch if the table still has it: index 3 with three branches left becomes
  // 2.
  currentBranch_ = std::min(currentBranch_, static_cast<int>(branchStacks_.size()) - 1);
}

// Built anew for each use, so the redirects see the session as it is now. A missing status
// callback counts as initial and a missing signedIn as signed out.
RedirectContext AppRouter::context() const {
  return RedirectContext{
      .status = inputs_.status ? inputs_.status() : AuthStatus::initial,
      .signedIn = inputs_.signedIn && inputs_.signedIn(),
      .onboarded = inputs_.onboarded,
      .role = table_.role(),
  };
}

QString AppRouter::location() const {
  if (showsError_) return errorLocation_;
  if (!rootStack_.isEmpty()) return rootStack_.last();
  return branchStacks_[currentBranch_].last();
}

std::optional<RouteMatch> AppRouter::currentMatch() const {
  if (showsError_) return std::nullopt;
  return table_.match(location());
}

// The branch stacks are left alone, so goBranch can return to them from the error.
void AppRouter::showError(const QString& location) {
  showsError_ = true;
  errorLocation_ = location;
  rootStack_.clear();
  shellVisible_ = false;
}

// Sets or clears the error state but does not emit changed; that is left to the caller. The error
// shows the redirected target, or the location as asked when the redirects did not settle.
std::optional<RouteMatch> AppRouter::resolve(const QString& location) {
  const auto target = resolveRedirects(location, context());
  auto match = target ? table_.match(*target) : std::nullopt;
  if (!match) {
    showError(target.value_or(location));
    return std::nullopt;
  }
  showsError_ = false;
  errorLocation_.clear();
  return match;
}

void AppRouter::start(const QString& initialLocation) { go(initialLocation); }

void AppRouter::go(const QString& location) {
  const auto match = resolve(location);
  if (match) {
    if (match->route->branch) {
      currentBranch_ = *match->route->branch;
      // Replaces the branch's stack, where push would append to it.
      branchStacks_[currentBranch_] = table_.branchStackFor(*match);
      rootStack_.clear();
      shellVisible_ = true;
    } else {
      // Signed out, the tabs' pages belong to the last account: the next one starts afresh.
      if (!context().signedIn) {
        resetBranches();
        currentBranch_ = 0;
      }
      rootStack_ = QStringList{match->location};
      shellVisible_ = false;
    }
  }
  emit changed();
}

void AppRouter::push(const QString& location) {
  if (showsError_) {
    go(location);
    return;
  }
  const auto match = resolve(location);
  if (match) {
    // A branch page joins its branch only when the branches are visible and uncovered. With the
    // shell hidden it is opened by go, and in the remaining cases it is stacked on the root.
    if (match->route->branch && rootStack_.isEmpty() && shellVisible_) {
      currentBranch_ = *match->route->branch;
      branchStacks_[currentBranch_].append(match->location);
    } else if (match->route->branch && !shellVisible_) {
      go(match->location);
      // go has already emitted changed.
      return;
    } else {
      rootStack_.append(match->location);
    }
  }
  emit changed();
}

bool AppRouter::canPop() const {
  if (showsError_) return false;
  // With the shell visible one root page can be popped, as the branch lies beneath it; with the
  // shell hidden two are needed, so that one remains.
  if (shellVisible_) return !rootStack_.isEmpty() || branchStacks_[currentBranch_].size() > 1;
  return rootStack_.size() > 1;
}

void AppRouter::pop() {
  if (!canPop()) return;
  if (!rootStack_.isEmpty()) {
    rootStack_.removeLast();
  } else {
    branchStacks_[currentBranch_].removeLast();
  }
  emit changed();
}

void AppRouter::cerrarPantalla(const QString& fallback) {
  if (canPop()) {
    pop();
  } else {
    go(fallback);
  }
}

// An index out of range is ignored. Unless initialLocation is set, the branch reopens on the page
// where it was left.
void AppRouter::goBranch(int index, bool initialLocation) {
  if (index < 0 || index >= branchStacks_.size()) return;
  currentBranch_ = index;
  if (initialLocation) branchStacks_[index] = QStringList{table_.branchRoot(index)};
  rootStack_.clear();
  shellVisible_ = true;
  showsError_ = false;
  emit changed();
}

bool AppRouter::signInLeftToAPage() const {
  return std::any_of(rootStack_.begin(), rootStack_.end(), [this](const QString& l) {
    const auto match = table_.match(l);
    return match && match->route->leavesOnSignIn;
  });
}

void AppRouter::refresh() {
  const QString current = location();
  if (!appRedirect(current, context())) return;
  // The session changes inside its publish; the page's own navigation follows from the event
  // loop, and replacing the stack now would destroy that page first.
  if (context().signedIn && signInLeftToAPage()) return;
  // The current location is passed, not the redirect found above, because go resolves the whole
  // chain itself.
  go(current);
}

void AppRouter::setRole(UserRole role) {
  if (role == table_.role()) return;
  // Read before resetBranches, which would replace an open branch page with its root.
  const QString current = location();
  table_ = RouteTable(role);
  resetBranches();
  // Root pages stay only if the new table knows them all. An empty root stack counts as not
  // staying: its branch page was just reset and has to be opened again.
  const bool pagesStay =
      !rootStack_.isEmpty() && std::all_of(rootStack_.begin(), rootStack_.end(),
                                           [this](const QString& l) { return table_.match(l).has_value(); });
  if (!pagesStay) {
    go(current);
    return;
  }
  emit changed();
  // A page may exist in the new table and still be barred to the new role, so the redirects run
  // once more.
  refresh();
}

}  // namespace tarnek
