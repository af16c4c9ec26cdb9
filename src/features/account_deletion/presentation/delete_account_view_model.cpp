/*
 * Drives the delete-account page: it loads the deletion status, sends a request or a cancellation,
 * and derives the visible view and texts from the stored state. Each action sets its flag, signals
 * the change and starts a coroutine, which clears the flag and stores a status or an error when
 * the reply comes. Texts are computed on reading, so the single changed signal refreshes them all,
 * also after a language switch. The coroutines hold only a guarded pointer to the page and must
 * test it after waiting, before touching any member.
 */
#include "features/account_deletion/presentation/delete_account_view_model.h"

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "features/account_deletion/presentation/delete_account_texts.h"

namespace tarnek {
namespace {

namespace texts = delete_account_texts;

// Shared by all instances, because QML creates the page with no arguments. It must be set before
// the page is created for the constructor to attach by itself; otherwise attach() has to be
// called.
std::function<DeleteAccountDeps()>& dependencySource() {
  static std::function<DeleteAccountDeps()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

// A map, so that QML can read text and color by name.
QVariantMap point(const QString& text, const QString& color = {}) {
  return {{QStringLiteral("text"), text}, {QStringLiteral("color"), color}};
}

}  // namespace

DeleteAccountViewModel::DeleteAccountViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &DeleteAccountViewModel::changed);
  if (dependencySource()) attach(dependencySource()());
}

void DeleteAccountViewModel::setDependencies(std::function<DeleteAccountDeps()> make) {
  dependencySource() = std::move(make);
}

// Starts the page over except for the typed address. The change is signalled before the call
// starts, so the loading view shows at once; loading_ is cleared only when loadStatus gets its
// reply.
void DeleteAccountViewModel::attach(DeleteAccountDeps deps) {
  deps_ = std::move(deps);
  status_.reset();
  error_.reset();
  loading_ = true;
  busy_ = false;
  emit changed();
  if (deps_.getStatus) fireAndForget(loadStatus(deps_, QPointer<DeleteAccountViewModel>(this)));
}

QString DeleteAccountViewModel::title() const { return texts::title.in(l10n()); }
QString DeleteAccountViewModel::backLabel() const { return texts::back.in(l10n()); }

// The order matters: a missing status means a failed load only once loading is over.
QString DeleteAccountViewModel::view() const {
  if (loading_) return QStringLiteral("loading");
  if (!status_) return QStringLiteral("none");
  return status_->pending() ? QStringLiteral("scheduled") : QStringLiteral("form");
}

QString DeleteAccountViewModel::errorText() const {
  return error_ ? AppErrorL10n::localized(*error_, l10n()) : QString();
}

void DeleteAccountViewModel::setEmail(const QString& email) {
  // Stops an echo between the text field and the property from signalling again.
  if (email == email_) return;
  email_ = email;
  emit changed();
}

QString DeleteAccountViewModel::intro() const { return texts::intro.in(l10n()); }

QVariantList DeleteAccountViewModel::points() const {
  const auto& l = l10n();
  // Until a status is known the text names the default of 30 days.
  const std::int64_t days = status_ ? status_->graceDays : AccountDeletionStatus::kDefaultGraceDays;
  return {
      point(texts::gracePrefix.in(l) + QString::number(days) + texts::graceSuffix.in(l)),
      point(texts::nothingChanges.in(l)),
      point(texts::erased.in(l)),
      point(texts::balanceLost.in(l), errorColor()),
  };
}

QString DeleteAccountViewModel::confirmPrompt() const { return texts::confirmPrompt.in(l10n()); }
QString DeleteAccountViewModel::emailHint() const { return texts::emailHint.in(l10n()); }
QString DeleteAccountViewModel::submitLabel() const { return texts::submit.in(l10n()); }

bool DeleteAccountViewModel::canSubmit() const { return !busy_ && !email_.trimmed().isEmpty(); }

QString DeleteAccountViewModel::scheduledTitle() const {
  const std::optional<QDateTime> date = status_ ? status_->deletionDate() : std::nullopt;
  // With nothing pending there is no date, and the title is empty rather than a prefix alone.
  if (!date) return {};
  return texts::scheduledPrefix.in(l10n()) + AccountDeletionStatus::dayMonthYear(*date);
}

QString DeleteAccountViewModel::scheduledText() const { return texts::scheduledText.in(l10n()); }
QString DeleteAccountViewModel::cancelLabel() const { return texts::cancel.in(l10n()); }

void DeleteAccountViewModel::submit() {
  // Checked here as well as in the button's state, because QML can call this at any time; busy_
  // then keeps a second request from starting.
  if (!canSubmit() || !deps_.requestDeletion) return;
  busy_ = true;
  error_.reset();
  emit changed();
  // The trimmed address is passed as a copy, so edits made while the request runs do not affect
  // it.
  fireAndForget(requestFlow(deps_, email_.trimmed(), QPointer<DeleteAccountViewModel>(this)));
}

void DeleteAccountViewModel::cancel() {
  if (!canCancel() || !deps_.cancelDeletion) return;
  busy_ = true;  // an error already shown stays
  emit changed();
  fireAndForget(cancelFlow(deps_, QPointer<DeleteAccountViewModel>(this)));
}

// Static, so that after the wait the page is reached only through `self`, which is null once the
// page has been destroyed. Used for both the first load and the reload after a cancellation.
QCoro::Task<void> DeleteAccountViewModel::loadStatus(DeleteAccountDeps deps, QPointer<DeleteAccountViewModel> self) {
  // `deps` is a copy: the page may close while the call is on its way.
  Result<AccountDeletionStatus> result = co_await deps.getStatus();
  if (!self) co_return;
  // Cleared before the outcome is examined, so a failed first load shows "none" and not an endless
  // "loading".
  self->loading_ = false;
  if (result.isFailure()) {
    self->fail(result.error());  // the status shown before stays
    co_return;
  }
  self->status_ = std::move(result.value());
  self->error_.reset();
  emit self->changed();
}

QCoro::Task<void> DeleteAccountViewModel::requestFlow(DeleteAccountDeps deps, QString email,
                                                      QPointer<DeleteAccountViewModel> self) {
  Result<AccountDeletionStatus> result = co_await deps.requestDeletion(email);
  if (!self) co_return;
  self->busy_ = false;
  if (result.isFailure()) {
    self->fail(result.error());  // the form keeps the typed address
    co_return;
  }
  // A status with a request date switches the page from the form to the scheduled view.
  self->status_ = std::move(result.value());
  emit self->changed();
}

// The reply to a cancellation carries no status, so the old one is kept and loadStatus fetches the
// new one. An earlier error also stays until that load succeeds or replaces it.
QCoro::Task<void> DeleteAccountViewModel::cancelFlow(DeleteAccountDeps deps, QPointer<DeleteAccountViewModel> self) {
  const Result<void> result = co_await deps.cancelDeletion();
  if (!self) co_return;
  self->busy_ = false;
  if (result.isFailure()) {
    self->fail(result.error());
    co_return;
  }
  self->snack(texts::cancelled.in(l10n()));
  emit self->changed();
  // No spinner: the scheduled view stays until the new status arrives.
  if (deps.getStatus) co_await loadStatus(deps, self);
}

// Callers clear their loading or busy flag first, so the one signal sent here announces both the
// error and the end of the work.
void DeleteAccountViewModel::fail(const AppError& error) {
  error_ = error;
  emit changed();
}

void DeleteAccountViewModel::snack(const QString& text) {
  if (deps_.showSnackBar) {
    deps_.showSnackBar(text, SnackBarController::Kind::normal);
  } else {
    SnackBarController::shared().show(text, SnackBarController::Kind::normal);
  }
}

}  // namespace tarnek
