#pragma once

#include <QObject>
#include <QString>

#include "core/async/broadcast.h"
#include "core/storage/key_value_box.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/domain/auth_repository.h"

namespace tarnek::app {

// What the router and the root screen read of the session: its status, the repository's
// signed-in flag, the onboarding flag and the user's role. Follows every published state.
class SessionBridge final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(bool onboarded READ onboarded NOTIFY changed)
  Q_PROPERTY(QString role READ role NOTIFY changed)
  Q_PROPERTY(bool biometricLocked READ biometricLocked NOTIFY changed)

 public:
  SessionBridge(AuthNotifier& notifier, AuthRepository& repository, KeyValueBox& settings, QObject* parent = nullptr);

  QString status() const;
  bool signedIn() const { return repository_.isAuthenticated(); }
  // A settings box that is not open counts as onboarded.
  bool onboarded() const;
  QString role() const;
  bool biometricLocked() const { return notifier_.state().biometricLocked; }

  // The welcome screen's "done": stores onboarded = "true".
  Q_INVOKABLE void markOnboarded();

 signals:
  void changed();

 private:
  AuthNotifier& notifier_;
  AuthRepository& repository_;
  KeyValueBox& settings_;
  Subscription subscription_;
};

}  // namespace tarnek::app
