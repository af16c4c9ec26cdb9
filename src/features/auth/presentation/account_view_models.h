#pragma once

#include "features/auth/presentation/sign_in_validators.h"
#include "features/auth/presentation/sign_in_view_model.h"

namespace tarnek {

// Registration with e-mail, password and an optional referral code. The service's complaints
// stay under their field while the field holds the text that was sent.
class RegisterViewModel : public SignInViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString redeem READ redeem WRITE setRedeem NOTIFY changed)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY changed)
  Q_PROPERTY(QString referral READ referral WRITE setReferral NOTIFY changed)
  Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY changed)
  Q_PROPERTY(QString eyeTooltip READ eyeTooltip NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  Q_PROPERTY(QString confirmationError READ confirmationError NOTIFY changed)

 public:
  using SignInViewModel::SignInViewModel;

  const QString& redeem() const { return redeem_; }
  void setRedeem(const QString& redeem);
  const QString& email() const { return email_; }
  void setEmail(const QString& email);
  const QString& password() const { return password_; }
  void setPassword(const QString& password);
  const QString& confirmation() const { return confirmation_; }
  void setConfirmation(const QString& confirmation);
  const QString& referral() const { return referral_; }
  void setReferral(const QString& referral);
  bool passwordHidden() const { return passwordHidden_; }
  void setPasswordHidden(bool hidden);
  QString eyeTooltip() const;
  bool loading() const { return loading_; }
  // From the field's first edit on, or after a submit.
  QString emailError() const;
  QString passwordError() const;
  // Only after a submit.
  QString confirmationError() const;

  // The first frame of the screen: records the registration funnel step.
  Q_INVOKABLE void screenShown();
  Q_INVOKABLE void submit();
  Q_INVOKABLE void signIn();

 private:
  QString checkEmail() const;
  QString checkPassword() const;
  bool formPasses() const;
  QCoro::Task<void> submitTask(QString email, QString password, std::optional<QString> referral);

  QString redeem_;
  QString email_;
  QString password_;
  QString confirmation_;
  QString referral_;
  bool passwordHidden_ = true;
  bool loading_ = false;
  bool emailTouched_ = false;
  bool passwordTouched_ = false;
  bool submitted_ = false;
  FieldComplaints complaints_;
};

// Asks the service to e-mail password-reset instructions.
class ForgotPasswordViewModel : public SignInViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool sent READ sent NOTIFY changed)

 public:
  using SignInViewModel::SignInViewModel;

  const QString& email() const { return email_; }
  void setEmail(const QString& email);
  QString emailError() const;
  bool busy() const { return busy_; }
  bool sent() const { return sent_; }

  // Ignored while busy.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void backToLogin();

 private:
  QCoro::Task<void> submitTask(QString email);

  QString email_;
  bool touched_ = false;
  bool submitted_ = false;
  bool busy_ = false;
  bool sent_ = false;
};

// The screen over every page while the session is locked behind user verification.
class BiometricLockViewModel : public SignInViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool busy READ busy NOTIFY changed)

 public:
  using SignInViewModel::SignInViewModel;

  bool busy() const { return busy_; }

  // The first frame: asks for verification at once.
  Q_INVOKABLE void screenShown() { unlock(); }
  // Ignored while an attempt runs.
  Q_INVOKABLE void unlock();
  // Signs out without asking, then goes to the sign-in page.
  Q_INVOKABLE void logout();

 private:
  QCoro::Task<void> unlockTask();
  QCoro::Task<void> logoutTask();

  bool busy_ = false;
};

}  // namespace tarnek
