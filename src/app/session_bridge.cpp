/*
 * Answers the root screen's session questions from the notifier, the repository and the settings
 * box at each read, keeping no copy, so one changed() signal covers them all.
 */
#include "app/session_bridge.h"

namespace tarnek::app {

SessionBridge::SessionBridge(AuthNotifier& notifier, AuthRepository& repository, KeyValueBox& settings,
                             QObject* parent)
    : QObject(parent), notifier_(notifier), repository_(repository), settings_(settings) {
  subscription_ = notifier_.states.subscribe([this](const AuthStatePtr&) { emit changed(); });
}

QString SessionBridge::status() const {
  // Drops the first 11 characters, the length of "AuthStatus.", leaving the bare name.
  return toString(notifier_.state().status).mid(QStringLiteral("AuthStatus.").size());
}

bool SessionBridge::onboarded() const {
  if (!settings_.isOpen()) return true;
  return settings_.getText(QStringLiteral("onboarded")) == QStringLiteral("true");
}

QString SessionBridge::role() const {
  const auto& user = notifier_.state().user;
  return toString(userRoleFromString(user ? std::optional<QString>(user->role) : std::nullopt))
      .mid(QStringLiteral("UserRole.").size());
}

void SessionBridge::markOnboarded() {
  if (settings_.isOpen()) (void)settings_.putText(QStringLiteral("onboarded"), QStringLiteral("true"));
  // Emitted even when the box is closed and nothing was stored, so bindings read onboarded()
  // again.
  emit changed();
}

}  // namespace tarnek::app
