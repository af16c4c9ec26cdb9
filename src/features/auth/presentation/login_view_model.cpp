/*
 * Turns what the user types into calls on the auth notifier, and the states it publishes into
 * requests to the screen. submit() and submitTwoFactor() only start a call; its outcome arrives in
 * onState(), which compares the new state with the one kept before and queues navigation, the
 * two-factor dialog or an error text. Properties share the one signal changed(), so complaints are
 * not stored but worked out on each read from the field text and the touched and submitted flags.
 * The notifier may be null, so it is tested before each use.
 */
#include "features/auth/presentation/login_view_model.h"

#include "core/async/tasks.h"
#include "core/l10n/sign_in_texts.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/presentation/sign_in_validators.h"

namespace tarnek {

// While the base constructor runs, a virtual call cannot reach this override, so the first
// subscription is made here, from the services the base has just copied.
LoginViewModel::LoginViewModel(QObject* parent) : SignInViewModel(parent) { servicesChanged(); }

void LoginViewModel::servicesChanged() {
  subscription_ = {};
  previous_ = {};
  if (AuthNotifier* n = services().notifier) {
    // Starting from the state already held keeps an error or a two-factor request older than this
    // model from counting as new at the next publish.
    previous_ = n->statePtr();
    subscription_ = n->states.subscribe([this](const AuthStatePtr& next) { onState(next); });
  }
  // A session the service ended: the page that takes the user back says why.
  if (services().takeSessionExpiredNotice && services().takeSessionExpiredNotice()) {
    // This can run inside the constructor, when nothing is connected to snackBar yet; queuing
    // gives the screen time to connect.
    later([this] {
      emit snackBar(errorText(AppError(QStringLiteral("UNAUTHORIZED"), QString())), QStringLiteral("error"));
    });
  }
}

void LoginViewModel::setRedeem(const QString& redeem) {
  if (redeem_ == redeem) return;
  redeem_ = redeem;
  emit changed();
}

void LoginViewModel::setEmail(const QString& email) {
  if (email_ == email) return;
  email_ = email;
  // Writing back the same text, such as the initial empty one, has returned above and so does not
  // count as an edit.
  emailTouched_ = true;
  emit changed();
}

void LoginViewModel::setPassword(const QString& password) {
  if (password_ == password) return;
  password_ = password;
  passwordTouched_ = true;
  emit changed();
}

void LoginViewModel::setPasswordHidden(bool hidden) {
  if (passwordHidden_ == hidden) return;
  passwordHidden_ = hidden;
  emit changed();
}

QString LoginViewModel::eyeTooltip() const {
  return SignInTexts::text(passwordHidden_ ? "showPassword" : "hidePassword", l10n());
}

QString LoginViewModel::emailError() const {
  return emailTouched_ || submitted_ ? SignInValidators::email(email_, l10n()) : QString();
}

QString LoginViewModel::passwordError() const {
  return passwordTouched_ || submitted_ ? SignInValidators::loginPassword(password_, l10n()) : QString();
}

bool LoginViewModel::loading() const {
  const AuthNotifier* n = services().notifier;
  return n != nullptr && n->state().status == AuthStatus::loading;
}

void LoginViewModel::setTwoFactorCode(const QString& code) {
  const QString digits = SignInValidators::digitsOnly(code);
  if (twoFactorCode_ == digits) return;
  twoFactorCode_ = digits;
  emit changed();
}

QString LoginViewModel::twoFactorError() const {
  return twoFactorSubmitted_ ? SignInValidators::sixDigits(twoFactorCode_, l10n()) : QString();
}

void LoginViewModel::submit() {
  // Raised before the checks, so that a field never edited shows its complaint too when they fail.
  submitted_ = true;
  emit changed();
  if (!SignInValidators::email(email_, l10n()).isEmpty() ||
      !SignInValidators::loginPassword(password_, l10n()).isEmpty()) {
    return;
  }
  if (AuthNotifier* n = services().notifier) {
    // Set before the call, because login() may publish a state before it returns and onState()
    // must find the flag raised.
    ownSignIn_ = true;
    fireAndForget(n->login(email_.trimmed(), password_, true));
  }
}

void LoginViewModel::submitTwoFactor() {
  twoFactorSubmitted_ = true;
  emit changed();
  if (!SignInValidators::sixDigits(twoFactorCode_, l10n()).isEmpty()) return;
  // resetTwoFactor() empties the field before the call below, so the code is copied first.
  const QString code = twoFactorCode_;
  emit twoFactorClosing();
  resetTwoFactor();
  if (AuthNotifier* n = services().notifier) {
    ownSignIn_ = true;
    fireAndForget(n->verify2fa(code));
  }
}

void LoginViewModel::resetTwoFactor() {
  twoFactorCode_.clear();
  twoFactorSubmitted_ = false;
  emit changed();
}

void LoginViewModel::openVoucher() {
  // Encoding keeps characters such as & or / in the code from changing the location: " A&1 " opens
  // /auth/voucher?code=A%261.
  const QString code = SignInValidators::encodedCode(redeem_);
  emit pushTo(code.isEmpty() ? QStringLiteral("/auth/voucher") : QStringLiteral("/auth/voucher?code=") + code);
}

void LoginViewModel::openEmailCode() { emit pushTo(QStringLiteral("/auth/email-code")); }
void LoginViewModel::openForgotPassword() { emit pushTo(QStringLiteral("/auth/forgot-password")); }
void LoginViewModel::openRegister() { emit pushTo(QStringLiteral("/auth/register")); }

QString LoginViewModel::signedInLocation(const QString& redeem) {
  const QString code = SignInValidators::encodedCode(redeem);
  // A redeem text of "AB/1" gives /redeem/AB%2F1?auto=1. The single arg() call does not scan the
  // inserted text again, so its percent signs are not taken for place markers.
  return code.isEmpty() ? QStringLiteral("/") : QStringLiteral("/redeem/%1?auto=1").arg(code);
}

LoginViewModel::Reaction LoginViewModel::reactTo(const AuthState* previous, const AuthState& next,
                                                 const QString& redeem) {
  Reaction r;
  // The location follows each authenticated state, whereas the two results below depend on a
  // difference from the previous state.
  if (next.status == AuthStatus::authenticated) r.location = signedInLocation(redeem);
  // Going from false to true opens the dialog; true to true does not, so later states that still
  // carry the request leave it alone. A null previous counts as false.
  r.openTwoFactor = next.requires2fa && (previous == nullptr || !previous->requires2fa);
  if (next.error && !(previous != nullptr && previous->error && previous->error->sameIdentity(*next.error))) {
    r.error = next.error;
  }
  return r;
}

void LoginViewModel::onState(const AuthStatePtr& next) {
  // Stored before changed() goes out, so a publish set off by one of its listeners is compared
  // with this state. A null state is stored as well, and the one after it then has no predecessor.
  const AuthStatePtr previous = std::exchange(previous_, next);
  emit changed();
  if (!next) return;
  const Reaction r = reactTo(previous.get(), *next, redeem_);
  // A failure of a sign-in started on a page pushed over this one is that page's to show.
  const bool ownOutcome = std::exchange(ownSignIn_, ownSignIn_ && next->status == AuthStatus::loading);
  // Navigation, the dialog and the snack bar run from the event loop, never inside the publish.
  if (r.location) later([this, location = *r.location] { emit navigateTo(location); });
  if (r.openTwoFactor) {
    later([this] {
      // Cleared before the request, so the dialog opens without the code or complaint of an
      // earlier try.
      resetTwoFactor();
      emit twoFactorRequested();
    });
  }
  // ownOutcome is the flag as it stood before this state. Loading keeps the flag and any other
  // status clears it: after submit(), loading followed by a failure shows the error, while a later
  // failure from another page finds the flag down.
  if (r.error && ownOutcome) {
    const QString text = errorText(*r.error);
    later([this, text] { emit snackBar(text, QStringLiteral("error")); });
  }
}

}  // namespace tarnek
