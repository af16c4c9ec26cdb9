/*
 * Feeds the session inputs to AppRouter and republishes its state for QML. Setters ignore an
 * unchanged value; a new status or flag is stored and announced with inputsChanged before the
 * router refreshes. The router's changed signal leads to syncPages(), which turns the stacks of
 * locations into page maps for the models.
 */
#include "core/router/presentation/app_router_model.h"

#include <utility>

#include "core/router/main_shell_destinations.h"

namespace tarnek {
namespace {

// Text that matches none of the three names, an empty one included, counts as unauthenticated.
AuthStatus statusFromText(const QString& text) {
  if (text == QLatin1String("initial")) return AuthStatus::initial;
  if (text == QLatin1String("loading")) return AuthStatus::loading;
  if (text == QLatin1String("authenticated")) return AuthStatus::authenticated;
  return AuthStatus::unauthenticated;
}

// Keeps what stands between the first and second dot, so text of the form "x.admin" gives "admin".
QString nameOf(UserRole role) { return toString(role).section(QLatin1Char('.'), 1); }

}  // namespace

AppRouterModel::AppRouterModel(QObject* parent)
    : QObject(parent),
      router_(std::make_unique<AppRouter>(
          RouterInputs{[this] { return status_; }, [this] { return signedIn_; }, [this] { return onboarded_; }},
          UserRole::user)),
      rootPages_(new PageStackModel(this)) {
  // Connected before start(), so a change reported during the first navigation already fills the
  // models. They are synced before changed goes out, so a view reacting to it finds the new pages.
  connect(router_.get(), &AppRouter::changed, this, [this] {
    syncPages();
    emit changed();
  });
  router_->start();
}

QVector<QVariantMap> AppRouterModel::describe(const QStringList& stack) const {
  QVector<QVariantMap> pages;
  for (const auto& location : stack) pages.append(describe(location));
  return pages;
}

void AppRouterModel::syncPages() {
  rootPages_->setPages(describe(router_->rootStack()));
  const auto& stacks = router_->branchStacks();
  // Only the number of branches counts here: going from four to five builds new models, while an
  // equal count keeps the models and updates their rows.
  if (branchModels_.size() != stacks.size()) {
    // The list is swapped before branchesChanged is emitted, so a handler that calls branchStack()
    // gets the new models. They are still empty then and are filled by the last loop.
    const auto old = std::exchange(branchModels_, {});
    for (qsizetype i = 0; i < stacks.size(); ++i) branchModels_.append(new PageStackModel(this));
    emit branchesChanged();
    for (auto* model : old) model->deleteLater();  // the views of the old branches still hold them
  }
  for (qsizetype i = 0; i < stacks.size(); ++i) branchModels_[i]->setPages(describe(stacks[i]));
}

QString AppRouterModel::status() const { return toString(status_).section(QLatin1Char('.'), 1); }

void AppRouterModel::setStatus(const QString& status) {
  const AuthStatus next = statusFromText(status);
  if (next == status_) return;
  // Must be stored before refresh(), because the redirect reads it through the constructor's
  // callback.
  status_ = next;
  emit inputsChanged();
  router_->refresh();
}

void AppRouterModel::setSignedIn(bool signedIn) {
  if (signedIn == signedIn_) return;
  signedIn_ = signedIn;
  emit inputsChanged();
  router_->refresh();
}

void AppRouterModel::setOnboarded(bool onboarded) {
  if (onboarded == onboarded_) return;
  onboarded_ = onboarded;
  emit inputsChanged();
  router_->refresh();
}

QString AppRouterModel::role() const { return nameOf(router_->role()); }

void AppRouterModel::setRole(const QString& role) {
  const UserRole next = userRoleFromString(role);
  if (next == router_->role()) return;
  // The role is held by the router alone, so inputsChanged has to follow this call for readers to
  // see the new value.
  router_->setRole(next);
  emit inputsChanged();
}

QVariantMap AppRouterModel::describe(const QString& location) const {
  const auto match = router_->table().match(location);
  // In a stack, an unmatched location still takes a row, as an empty map, so row numbers stay in
  // line with the router's stack.
  if (!match) return {};
  QVariantMap params;
  for (auto it = match->screenParams.begin(); it != match->screenParams.end(); ++it) params.insert(it.key(), it.value());
  return {{QStringLiteral("name"), match->route->name},
          {QStringLiteral("location"), match->location},
          {QStringLiteral("params"), params}};
}

QVariantMap AppRouterModel::page() const {
  if (router_->showsError()) return {};
  return describe(router_->location());
}

QVariantList AppRouterModel::destinations() const {
  QVariantList list;
  for (const auto& d : mainShellDestinations(router_->role())) {
    list.append(QVariantMap{{QStringLiteral("icon"), d.icon},
                            {QStringLiteral("selectedIcon"), d.selectedIcon},
                            {QStringLiteral("labelEn"), d.labelEn},
                            {QStringLiteral("labelEs"), d.labelEs}});
  }
  return list;
}

bool AppRouterModel::goNamed(const QString& name, const QVariantMap& params) {
  QMap<QString, QString> values;
  for (auto it = params.begin(); it != params.end(); ++it) values.insert(it.key(), it.value().toString());
  const auto location = router_->table().locationOf(name, values);
  if (!location) return false;
  router_->go(*location);
  return true;
}

}  // namespace tarnek
