/*
 * Backs sign-in by e-mailed code and by voucher code. Input is normalised in the setters, so the
 * size checks and requests work on the stored form. Requesting an e-mail code returns its error
 * directly, whereas the sign-in calls return nothing and their error is read from the notifier's
 * state afterwards. That read follows a wait guarded only for the view model, so the notifier must
 * outlive these coroutines.
 */
#include "features/auth/presentation/code_login_view_models.h"

#include <QPointer>

#include "core/async/tasks.h"
#include "core/l10n/sign_in_texts.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/presentation/sign_in_validators.h"

namespace tarnek {

UpperCaseFormatter::Value UpperCaseFormatter::formatEditUpdate(const Value&, const Value& newValue) const {
  return Value{newValue.text.toUpper(), newValue.selectionStart, newValue.selectionEnd};
}

void EmailCodeLoginViewModel::setEmail(const QString& email) {
  if (email_ == email) return;
  email_ = email;
  emit changed();
}

// Compares after filtering: with "123" stored, "12a3" reduces to "123" and emits nothing.
void EmailCodeLoginViewModel::setCode(const QString& code) {
  const QString digits = SignInValidators::digitsOnly(code);
  if (code_ == digits) return;
  code_ = digits;
  emit changed();
}

QString EmailCodeLoginViewModel::sentText() const {
  return SignInTexts::text("codeSentPrefix", l10n()) + email_.trimmed() + SignInTexts::text("codeSentSuffix", l10n());
}

void EmailCodeLoginViewModel::setBusy(bool busy) {
  busy_ = busy;
  emit changed();
}

void EmailCodeLoginViewModel::requestCode() {
  if (busy_) return;
  const QString email = email_.trimmed();
  if (email.isEmpty()) {
    emit snackBar(SignInTexts::text("typeYourEmail", l10n()), QStringLiteral("normal"));
    return;
  }
  if (services().notifier == nullptr) return;
  fireAndForget(requestCodeTask(email));
}

// A failed resend leaves codeSent_ as it was, so the user stays on the code step and can still
// enter an earlier code.
QCoro::Task<void> EmailCodeLoginViewModel::requestCodeTask(QString email) {
  QPointer<EmailCodeLoginViewModel> self(this);
  AuthNotifier* notifier = services().notifier;
  setBusy(true);
  auto request = notifier->requestEmailCode(email);
  const std::optional<AppError> error = co_await std::move(request);
  if (!self) co_return;
  // Assigned directly instead of through setBusy(), so that busy and codeSent change under one
  // signal.
  busy_ = false;
  if (!error) {
    codeSent_ = true;
  } else {
    emit snackBar(errorText(*error), QStringLiteral("normal"));
  }
  emit changed();
}

void EmailCodeLoginViewModel::verify() {
  if (!canVerify() || services().notifier == nullptr) return;
  fireAndForget(verifyTask(email_.trimmed(), code_));
}

QCoro::Task<void> EmailCodeLoginViewModel::verifyTask(QString email, QString code) {
  QPointer<EmailCodeLoginViewModel> self(this);
  AuthNotifier* notifier = services().notifier;
  setBusy(true);
  auto call = notifier->loginWithEmailCode(email, code);
  co_await std::move(call);
  if (!self) co_return;
  setBusy(false);
  // Cannot be left over from an earlier attempt: the notifier clears the error when it publishes
  // loading, and a successful sign-in starts from a fresh state.
  if (const auto& error = notifier->state().error) emit snackBar(errorText(*error), QStringLiteral("normal"));
}

// Keeps the address, so it can be corrected instead of retyped.
void EmailCodeLoginViewModel::changeEmail() {
  if (busy_) return;
  codeSent_ = false;
  code_.clear();
  emit changed();
}

void EmailCodeLoginViewModel::usePassword() { emit closeScreen(QStringLiteral("/auth/login")); }

// The raw text is kept for the comparison, so writing the same route code again does not overwrite
// the user's edits. For example " ab12 " is remembered as it is while the field gets "AB12".
void VoucherLoginViewModel::setInitialCode(const QString& code) {
  if (initialCode_ == code) return;
  initialCode_ = code;
  code_ = code.trimmed().toUpper();
  emit changed();
}

// Only the text of the result is used, so the selections are passed as zeros. Blanks stay in the
// field, but canSubmit() ignores outer ones: " ab1 " counts as 3 and is refused.
void VoucherLoginViewModel::setCode(const QString& code) {
  const auto next = UpperCaseFormatter{}.formatEditUpdate({code_, 0, 0}, {code, 0, 0});
  if (code_ == next.text) return;
  code_ = next.text;
  emit changed();
}

void VoucherLoginViewModel::submit() {
  if (!canSubmit() || services().notifier == nullptr) return;
  fireAndForget(submitTask(code_));
}

QCoro::Task<void> VoucherLoginViewModel::submitTask(QString code) {
  QPointer<VoucherLoginViewModel> self(this);
  AuthNotifier* notifier = services().notifier;
  busy_ = true;
  emit changed();
  auto call = notifier->loginWithVoucherCode(code);
  co_await std::move(call);
  if (!self) co_return;
  busy_ = false;
  emit changed();
  if (const auto& error = notifier->state().error) emit snackBar(errorText(*error), QStringLiteral("normal"));
}

void VoucherLoginViewModel::useEmailAccount() {
  if (busy_) return;
  emit pushTo(QStringLiteral("/auth/login"));
}

}  // namespace tarnek
