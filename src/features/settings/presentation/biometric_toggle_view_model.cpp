/*
 * Drives the biometric switch with two coroutines: one asks whether the machine can verify the
 * user and whether the flag is on, the other carries out a change. A change to on passes
 * verification, then the write, then the screen privacy sync; a change to off starts at the write.
 * Requests are turned away while the answers load or another change is running, and changed()
 * tells the page when these states move.
 */
#include "features/settings/presentation/biometric_toggle_view_model.h"

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "features/settings/presentation/settings_texts.h"

namespace tarnek {
namespace {

std::function<BiometricToggleDeps()>& dependencySource() {
  static std::function<BiometricToggleDeps()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

// A verification that throws is one that was not confirmed.
QCoro::Task<bool> verified(std::function<QCoro::Task<bool>(QString)> authenticate) {
  if (!authenticate) co_return false;
  try {
    co_return co_await authenticate(QString::fromUtf8(settings_texts::biometricReason));
  } catch (...) {
    co_return false;
  }
}

}  // namespace

BiometricToggleViewModel::BiometricToggleViewModel(QObject* parent) : QObject(parent) {
  // texts() is built from the active locale, so a language change must also make the page read it
  // again.
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &BiometricToggleViewModel::changed);
  if (dependencySource()) attach(dependencySource()());
}

BiometricToggleViewModel::~BiometricToggleViewModel() = default;

void BiometricToggleViewModel::setDependencies(std::function<BiometricToggleDeps()> make) {
  dependencySource() = std::move(make);
}

void BiometricToggleViewModel::attach(BiometricToggleDeps deps) {
  deps_ = std::move(deps);
  loading_ = true;
  emit changed();
  // load gets its own copy of the dependencies and a guarded pointer, so it can finish after this
  // object is destroyed.
  fireAndForget(load(deps_, QPointer<BiometricToggleViewModel>(this)));
}

QCoro::Task<void> BiometricToggleViewModel::load(BiometricToggleDeps deps, QPointer<BiometricToggleViewModel> self) {
  bool available = false;
  bool enabled = false;
  try {
    if (deps.canUseBiometrics) available = co_await deps.canUseBiometrics();
    if (deps.isBiometricEnabled) enabled = co_await deps.isBiometricEnabled();
  } catch (...) {
    available = false;  // a broken platform answer hides the switch
  }
  if (!self) co_return;
  self->available_ = available;
  self->enabled_ = enabled;
  self->loading_ = false;
  emit self->changed();
}

QVariantMap BiometricToggleViewModel::texts() const {
  return {{QStringLiteral("heading"), settings_texts::security.in(l10n())},
          {QStringLiteral("title"), settings_texts::biometric.in(l10n())},
          {QStringLiteral("subtitle"), settings_texts::biometricHint.in(l10n())}};
}

void BiometricToggleViewModel::snack(const QString& text, SnackBarController::Kind kind) {
  if (deps_.showSnackBar) deps_.showSnackBar(text, kind);
  else SnackBarController::shared().show(text, kind);
}

void BiometricToggleViewModel::change(bool on) { fireAndForget(runChange(on)); }

QCoro::Task<void> BiometricToggleViewModel::runChange(bool on) {
  if (busy_ || loading_) co_return;
  busy_ = true;
  emit changed();
  QPointer<BiometricToggleViewModel> self(this);
  // The copy lives in the coroutine, so the calls below stay valid if the view model goes away
  // during an await.
  const BiometricToggleDeps deps = deps_;
  if (on && !(co_await verified(deps.authenticate))) {
    if (!self) co_return;
    // The same Spanish text in both languages.
    snack(QString::fromUtf8(settings_texts::biometricRefused), SnackBarController::Kind::normal);
    busy_ = false;
    emit changed();
    co_return;
  }
  // Starts as success, so without a writer the change counts as stored.
  Result<void> written = Success{};
  if (deps.setBiometricEnabled) written = co_await deps.setBiometricEnabled(on);
  // Runs before the check on self: a flag already written gets its privacy sync even when the page
  // has closed.
  if (written.isSuccess() && deps.syncScreenPrivacy) co_await deps.syncScreenPrivacy();
  if (!self) co_return;
  if (written.isSuccess()) {
    enabled_ = on;
  } else {
    // The switch stays where it was.
    snack(AppErrorL10n::localized(written.error(), l10n()), SnackBarController::Kind::error);
  }
  busy_ = false;
  emit changed();
}

}  // namespace tarnek
