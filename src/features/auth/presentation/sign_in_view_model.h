#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "core/l10n/generated/app_localizations.h"
#include "features/auth/presentation/sign_in_services.h"

namespace tarnek {

class AppError;

// Common ground of the sign-in screens' view models: the services, the active texts and the
// requests a screen makes of its surroundings (navigation and snack bars).
class SignInViewModel : public QObject {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit SignInViewModel(QObject* parent = nullptr);

  // Replaces the services taken from SignInServices::current() at construction.
  void setServices(SignInServices services);
  const SignInServices& services() const { return services_; }

 signals:
  // Any property changed (the texts follow a language change too).
  void changed();
  // Replace the page stack with this location.
  void navigateTo(const QString& location);
  // Push this location above the current page.
  void pushTo(const QString& location);
  // Go back one page, or to `fallback` when there is nothing to go back to.
  void closeScreen(const QString& fallback);
  // kind: "normal", "error" or "success".
  void snackBar(const QString& text, const QString& kind);

 protected:
  virtual void servicesChanged() {}
  const AppLocalizations& l10n() const;
  QString errorText(const AppError& error) const;
  // Runs `action` from the event loop, unless this model is gone by then.
  void later(std::function<void()> action);

 private:
  SignInServices services_;
};

}  // namespace tarnek
