#pragma once

#include <QObject>
#include <QStringList>

#include "core/async/manual_scheduler.h"
#include "core/async/tasks.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/presentation/sign_in_services.h"
#include "support/fake_auth_repository.h"

namespace tarnek::testing {

// A signed-out session for screen tests: the real notifier over the scripted repository,
// handed to every sign-in view model created while the rig lives. It reads like the app's
// session bridge (changed on every published state) and, like the bridge, subscribes before
// any screen does.
class SessionRig : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(QString role READ role CONSTANT)
  Q_PROPERTY(bool onboarded READ onboarded CONSTANT)

 public:
  explicit SessionRig(QObject* parent = nullptr) : QObject(parent), previous_(SignInServices::current()) {
    subscription_ = notifier_.states.subscribe([this](const AuthStatePtr&) { emit changed(); });
    SignInServices services;
    services.notifier = &notifier_;
    SignInServices::install(std::move(services));
    notifier_.start();  // nothing stored: signed out at once
  }
  ~SessionRig() override { SignInServices::install(previous_); }

  QString status() const { return toString(notifier_.state().status).section(QLatin1Char('.'), 1); }
  bool signedIn() const { return notifier_.state().status == AuthStatus::authenticated; }
  QString role() const { return QStringLiteral("user"); }
  bool onboarded() const { return true; }

  // Session listeners besides the rig: the screens that are alive.
  Q_INVOKABLE int screenListeners() const { return static_cast<int>(notifier_.states.subscriberCount()) - 1; }
  // An access-code sign-in that no screen started; it succeeds at once.
  Q_INVOKABLE void finishSignIn(const QString& code) { fireAndForget(notifier_.loginWithVoucherCode(code)); }
  // The repository calls so far, e.g. "voucher:AB12".
  Q_INVOKABLE QStringList calls() const { return repository_.calls; }

 signals:
  void changed();

 private:
  ManualScheduler scheduler_;
  FakeAuthRepository repository_{scheduler_};
  AuthNotifier notifier_{repository_, {}, scheduler_};
  SignInServices previous_;
  Subscription subscription_;
};

}  // namespace tarnek::testing
