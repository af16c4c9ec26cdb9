/*
 * Backs the registration, password recovery and biometric lock screens. Setters store a value and
 * emit the single changed signal, on which QML reads the properties again, so error texts are
 * computed on demand and not stored. Actions check their guards, then start a coroutine that calls
 * the AuthNotifier and reports back through signals. Each coroutine holds a QPointer to its view
 * model and stops after the wait if the screen has been destroyed.
 */
#include "features/auth/presentation/account_view_models.h"

#include <QPointer>

#include "core/async/tasks.h"
#include "core/l10n/app_error_l10n.h"
#include "core/l10n/sign_in_texts.h"
#include "features/auth/domain/auth_notifier.h"

namespace tarnek {

namespace {
// Tells whether the value really changed. Setters emit only then, which keeps two-way QML bindings
// from triggering each other endlessly.
template <class T>
bool assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

// ---- registration ---------------------------------------------------------------------------

void RegisterViewModel::setRedeem(const QString& redeem) {
  if (assign(redeem_, redeem)) emit changed();
}

// Writing the empty text over the initial empty one returns early, so a binding's first write does
// not count as an edit and shows no error.
void RegisterViewModel::setEmail(const QString& email) {
  if (!assign(email_, email)) return;
  emailTouched_ = true;
  emit changed();
}

void RegisterViewModel::setPassword(const QString& password) {
  if (!assign(password_, password)) return;
  passwordTouched_ = true;
  emit changed();
}

void RegisterViewModel::setConfirmation(const QString& confirmation) {
  if (assign(confirmation_, confirmation)) emit changed();
}

void RegisterViewModel::setReferral(const QString& referral) {
  if (assign(referral_, referral)) emit changed();
}

void RegisterViewModel::setPasswordHidden(bool hidden) {
  if (assign(passwordHidden_, hidden)) emit changed();
}

// Names what a press will do, not the current state: a hidden password gives "showPassword".
QString RegisterViewModel::eyeTooltip() const {
  return SignInTexts::text(passwordHidden_ ? "showPassword" : "hidePassword", l10n());
}

// The local rule comes first, and a service complaint shows only once that passes. The address is
// trimmed because submit() sends it trimmed and a complaint is matched against the sent text; the
// password is sent, and so compared, as typed.
QString RegisterViewModel::checkEmail() const {
  const QString own = SignInValidators::email(email_, l10n());
  return own.isEmpty() ? complaints_.forField(QStringLiteral("email"), email_.trimmed(), l10n()) : own;
}

QString RegisterViewModel::checkPassword() const {
  const QString own = SignInValidators::newPassword(password_, l10n());
  return own.isEmpty() ? complaints_.forField(QStringLiteral("password"), password_, l10n()) : own;
}

// Stays empty on an untouched form even though checkEmail() may already object.
QString RegisterViewModel::emailError() const { return emailTouched_ || submitted_ ? checkEmail() : QString(); }
QString RegisterViewModel::passwordError() const {
  return passwordTouched_ || submitted_ ? checkPassword() : QString();
}
QString RegisterViewModel::confirmationError() const {
  return submitted_ ? SignInValidators::confirmation(password_, confirmation_, l10n()) : QString();
}

// Ignores the touched flags, so it also fails on errors not yet displayed. Service complaints
// count as well: sending the same rejected address again stops here without a request.
bool RegisterViewModel::formPasses() const {
  return checkEmail().isEmpty() && checkPassword().isEmpty() &&
         SignInValidators::confirmation(password_, confirmation_, l10n()).isEmpty();
}

void RegisterViewModel::screenShown() {
  if (services().recordRegistrationStarted) services().recordRegistrationStarted();
}

void RegisterViewModel::submit() {
  if (loading_) return;
  // Set before the checks, so that a refused submit still reveals the errors of every field.
  submitted_ = true;
  emit changed();
  if (!formPasses() || services().notifier == nullptr) return;
  // A field of blanks sends an empty code; an empty field sends none.
  std::optional<QString> referral;
  if (!referral_.isEmpty()) referral = referral_.trimmed();
  fireAndForget(submitTask(email_.trimmed(), password_, referral));
}

// Works on copies of the fields, since the user can go on typing while the request runs.
QCoro::Task<void> RegisterViewModel::submitTask(QString email, QString password, std::optional<QString> referral) {
  QPointer<RegisterViewModel> self(this);
  AuthNotifier* notifier = services().notifier;
  loading_ = true;
  emit changed();
  auto call = notifier->registerAccount(email, password, referral);
  const Result<RegisterResponse> result = co_await std::move(call);
  if (!self) co_return;
  loading_ = false;
  if (result.isFailure()) {
    const AppError& error = result.error();
    // Recorded before changed is emitted, so the error properties read next include it, and
    // against the sent copies, so it does not stick to text edited meanwhile.
    complaints_.record(error.validation(), email, password);
    emit changed();
    // A complaint under the e-mail or password field says it all; anything else is a snack bar.
    if (formPasses()) emit snackBar(errorText(error), QStringLiteral("error"));
    co_return;
  }
  emit changed();
  emit snackBar(SignInTexts::text("accountCreated", l10n()), QStringLiteral("success"));
  // Carries the redeem code on to the sign-in page. It is appended to the route as it is, so it
  // must already be encoded at this point.
  const QString code = SignInValidators::encodedCode(redeem_);
  emit navigateTo(code.isEmpty() ? QStringLiteral("/auth/login") : QStringLiteral("/auth/login?redeem=") + code);
}

void RegisterViewModel::signIn() { emit closeScreen(QStringLiteral("/auth/login")); }

// ---- password recovery ----------------------------------------------------------------------

void ForgotPasswordViewModel::setEmail(const QString& email) {
  if (!assign(email_, email)) return;
  touched_ = true;
  emit changed();
}

QString ForgotPasswordViewModel::emailError() const {
  return touched_ || submitted_ ? SignInValidators::recoveryEmail(email_, l10n()) : QString();
}

// The address is checked here directly, because emailError() would depend on the flags.
void ForgotPasswordViewModel::submit() {
  if (busy_) return;
  submitted_ = true;
  emit changed();
  if (!SignInValidators::recoveryEmail(email_, l10n()).isEmpty() || services().notifier == nullptr) return;
  fireAndForget(submitTask(email_.trimmed()));
}

QCoro::Task<void> ForgotPasswordViewModel::submitTask(QString email) {
  QPointer<ForgotPasswordViewModel> self(this);
  AuthNotifier* notifier = services().notifier;
  busy_ = true;
  emit changed();
  auto call = notifier->forgotPassword(email);
  const Result<ForgotPasswordResponse> result = co_await std::move(call);
  if (!self) co_return;
  busy_ = false;
  if (result.isFailure()) {
    emit changed();
    emit snackBar(errorText(result.error()), QStringLiteral("normal"));
    co_return;
  }
  // Nothing sets this back, so the screen stays in its sent form for the rest of the object's
  // life.
  sent_ = true;
  emit changed();
}

void ForgotPasswordViewModel::backToLogin() { emit closeScreen(QStringLiteral("/auth/login")); }

// ---- lock -----------------------------------------------------------------------------------

void BiometricLockViewModel::unlock() {
  if (busy_ || services().notifier == nullptr) return;
  fireAndForget(unlockTask());
}

// The returned bool is dropped: a pass reaches the app as a published state with biometricLocked
// false, and a failure only clears busy_ so the user can try again.
QCoro::Task<void> BiometricLockViewModel::unlockTask() {
  QPointer<BiometricLockViewModel> self(this);
  AuthNotifier* notifier = services().notifier;
  busy_ = true;
  emit changed();
  auto call = notifier->unlockWithBiometrics();
  co_await std::move(call);
  if (!self) co_return;
  busy_ = false;
  emit changed();
}

// Does not look at busy_, so signing out remains possible while a verification is pending.
void BiometricLockViewModel::logout() {
  if (services().notifier == nullptr) return;
  fireAndForget(logoutTask());
}

QCoro::Task<void> BiometricLockViewModel::logoutTask() {
  QPointer<BiometricLockViewModel> self(this);
  AuthNotifier* notifier = services().notifier;
  auto call = notifier->logout();
  co_await std::move(call);
  if (!self) co_return;
  emit navigateTo(QStringLiteral("/auth/login"));
}

}  // namespace tarnek
