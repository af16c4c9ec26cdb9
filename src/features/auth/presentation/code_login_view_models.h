#pragma once

#include "features/auth/presentation/sign_in_view_model.h"

namespace tarnek {

// Upper-cases every edit of a text field; the selection stays where it was.
struct UpperCaseFormatter {
  struct Value {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
  };
  Value formatEditUpdate(const Value& oldValue, const Value& newValue) const;
};

// Sign-in with a one-time code sent by e-mail: the e-mail step, then the code step.
class EmailCodeLoginViewModel : public SignInViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
  Q_PROPERTY(bool canVerify READ canVerify NOTIFY changed)
  Q_PROPERTY(QString sentText READ sentText NOTIFY changed)

 public:
  using SignInViewModel::SignInViewModel;

  const QString& email() const { return email_; }
  void setEmail(const QString& email);
  const QString& code() const { return code_; }
  // Keeps decimal digits only, at most 6.
  void setCode(const QString& code);
  bool busy() const { return busy_; }
  bool codeSent() const { return codeSent_; }
  bool canVerify() const { return !busy_ && code_.size() == 6; }
  QString sentText() const;

  // Asks for a code for the trimmed address; ignored while busy.
  Q_INVOKABLE void requestCode();
  // Signs in with the code; ignored unless canVerify.
  Q_INVOKABLE void verify();
  // Back to the e-mail step with the code emptied; ignored while busy.
  Q_INVOKABLE void changeEmail();
  Q_INVOKABLE void resendCode() { requestCode(); }
  Q_INVOKABLE void usePassword();

 private:
  QCoro::Task<void> requestCodeTask(QString email);
  QCoro::Task<void> verifyTask(QString email, QString code);
  void setBusy(bool busy);

  QString email_;
  QString code_;
  bool busy_ = false;
  bool codeSent_ = false;
};

// Sign-in with an access code somebody gave the user.
class VoucherLoginViewModel : public SignInViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The route's `code`: fills the field trimmed and upper-cased; the field then starts unfocused.
  Q_PROPERTY(QString initialCode READ initialCode WRITE setInitialCode NOTIFY changed)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
  Q_PROPERTY(bool focusOnOpen READ focusOnOpen NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)

 public:
  using SignInViewModel::SignInViewModel;

  const QString& initialCode() const { return initialCode_; }
  void setInitialCode(const QString& code);
  const QString& code() const { return code_; }
  // Every edit upper-cased.
  void setCode(const QString& code);
  bool focusOnOpen() const { return code_.isEmpty() && initialCode_.trimmed().isEmpty(); }
  bool busy() const { return busy_; }
  // At least 4 significant characters and nothing running.
  bool canSubmit() const { return !busy_ && code_.trimmed().size() >= 4; }

  Q_INVOKABLE void submit();
  Q_INVOKABLE void useEmailAccount();

 private:
  QCoro::Task<void> submitTask(QString code);

  QString initialCode_;
  QString code_;
  bool busy_ = false;
};

}  // namespace tarnek
