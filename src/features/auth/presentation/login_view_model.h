#pragma once

#include "core/async/broadcast.h"
#include "features/auth/domain/auth_state.h"
#include "features/auth/presentation/sign_in_view_model.h"

namespace tarnek {

// The password sign-in screen, its form and the two-factor dialog. Sign-in calls are started
// without waiting; what follows comes from the published session state. Every sign-in while
// the screen exists, also one finished on a page pushed over it, takes the user on from here.
class LoginViewModel : public SignInViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString redeem READ redeem WRITE setRedeem NOTIFY changed)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY changed)
  Q_PROPERTY(QString eyeTooltip READ eyeTooltip NOTIFY changed)
  Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString twoFactorCode READ twoFactorCode WRITE setTwoFactorCode NOTIFY changed)
  Q_PROPERTY(QString twoFactorError READ twoFactorError NOTIFY changed)

 public:
  explicit LoginViewModel(QObject* parent = nullptr);

  const QString& redeem() const { return redeem_; }
  void setRedeem(const QString& redeem);
  const QString& email() const { return email_; }
  void setEmail(const QString& email);
  const QString& password() const { return password_; }
  void setPassword(const QString& password);
  bool passwordHidden() const { return passwordHidden_; }
  void setPasswordHidden(bool hidden);
  QString eyeTooltip() const;
  // Shown from the field's first edit on, or after a submit.
  QString emailError() const;
  QString passwordError() const;
  bool loading() const;
  const QString& twoFactorCode() const { return twoFactorCode_; }
  // Keeps decimal digits only, at most 6.
  void setTwoFactorCode(const QString& code);
  QString twoFactorError() const;

  // Runs the checks; when they pass, signs in with the trimmed address, the password as typed
  // and rememberMe on.
  Q_INVOKABLE void submit();
  // Checks the code; when it passes, asks the screen to close the dialog, then verifies.
  Q_INVOKABLE void submitTwoFactor();
  // A fresh dialog: empty code, no complaint.
  Q_INVOKABLE void resetTwoFactor();

  Q_INVOKABLE void openVoucher();
  Q_INVOKABLE void openEmailCode();
  Q_INVOKABLE void openForgotPassword();
  Q_INVOKABLE void openRegister();

  // What one change of the session state asks of the screen, in this order.
  struct Reaction {
    std::optional<QString> location;  // leave the screen for it
    bool openTwoFactor = false;
    std::optional<AppError> error;    // show it (a new error object, not one seen before)
  };
  static Reaction reactTo(const AuthState* previous, const AuthState& next, const QString& redeem);
  // Where a finished sign-in goes: the redemption when a code came along, else home.
  static QString signedInLocation(const QString& redeem);

 signals:
  void twoFactorRequested();
  void twoFactorClosing();

 protected:
  void servicesChanged() override;

 private:
  void onState(const AuthStatePtr& next);

  QString redeem_;
  QString email_;
  QString password_;
  bool passwordHidden_ = true;
  bool emailTouched_ = false;
  bool passwordTouched_ = false;
  bool submitted_ = false;
  QString twoFactorCode_;
  bool twoFactorSubmitted_ = false;
  bool ownSignIn_ = false;  // a sign-in started here has not come to an end yet
  AuthStatePtr previous_;
  Subscription subscription_;
};

}  // namespace tarnek
