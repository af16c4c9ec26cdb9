/*
 * Drives the page from choosing a plan to following the submitted proof. User actions check their
 * preconditions, then start static coroutines that hold a copy of the collaborators and a QPointer
 * to the view model, and write results back only if it still exists. The stored reply in request_
 * decides the phase, while loading_ and busy_ keep actions from overlapping. Getters compute their
 * texts on each read, so one changed signal refreshes the page after a change of data or language.
 */
#include "features/manual_payment/presentation/manual_payment_view_model.h"

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "core/utils/format.h"
#include "features/manual_payment/data/proof_file.h"
#include "features/manual_payment/presentation/manual_payment_texts.h"

namespace tarnek {
namespace {

namespace t = manual_payment_texts;

// The static local is built on first use, so it does not depend on the start-up order of other
// globals. It stays empty until setDependencies fills it.
std::function<ManualPaymentDeps()>& dependencySource() {
  static std::function<ManualPaymentDeps()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

struct Method {
  const char* key;
  TextPair label;
};
// The table order is the display order. The keys must be ones methodApiValue recognises, apart
// from "other", which reaches "Other" by its fallback. "bank_transfer" is also the initial
// selectedMethod_ in the header, so renaming it means changing both.
constexpr Method kMethods[] = {{"bank_transfer", t::methodTransfer},
                               {"crypto_manual", t::methodCrypto},
                               {"cash", t::methodCash},
                               {"other", t::methodOther}};

QVariantMap row(const QString& label, const QString& value, bool copyable) {
  return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}, {QStringLiteral("copyable"), copyable}};
}

}  // namespace

// "In_Review" and "InReview" both become "inreview". Spaces are kept, which is why localizedEvent
// trims first.
QString ManualPaymentRules::normalisedStatus(const QString& status) {
  return status.toLower().remove(QLatin1Char('_'));
}

// Verified, rejected and unknown statuses count as not open, so checkExisting shows no dialog for
// them.
bool ManualPaymentRules::isOpen(const QString& status) {
  const QString s = normalisedStatus(status);
  return s == QLatin1String("pending") || s == QLatin1String("inreview");
}

QString ManualPaymentRules::localizedStatus(const QString& status, const AppLocalizations& l) {
  const QString s = normalisedStatus(status);
  if (s == QLatin1String("pending")) return t::pending.in(l);
  if (s == QLatin1String("inreview")) return t::inReview.in(l);
  if (s == QLatin1String("verified")) return t::verified.in(l);
  if (s == QLatin1String("rejected")) return t::rejected.in(l);
  // An unknown status is shown as received, with its original case and underscores.
  return status;
}

QString ManualPaymentRules::localizedEvent(const QString& event, const AppLocalizations& l) {
  struct Known {
    const char* name;
    TextPair text;
  };
  // Names must be written in normalised form, lower case without "_", or the comparison below
  // can't match them.
  static constexpr Known kEvents[] = {{"requested", t::eventRequested}, {"proofsubmitted", t::eventProofSubmitted},
                                      {"proofuploaded", t::eventProofSubmitted}, {"pending", t::pending},
                                      {"inreview", t::inReview}, {"verified", t::eventVerified},
                                      {"rejected", t::eventRejected}};
  // Trimming affects the match only: " Proof_Uploaded " is found as "proofuploaded", while an
  // unknown event is returned with its spaces.
  const QString s = normalisedStatus(event.trimmed());
  for (const Known& k : kEvents) {
    if (s == QLatin1String(k.name)) return k.text.in(l);
  }
  return event;
}

// A missing plan or amount gets the placeholder used for missing dates, so the first three lines
// are present in each dialog. The amount takes a fixed "$" because the status reply has no
// currency field. Events keep the order in which they were received.
QStringList ManualPaymentRules::dialogLines(const PaymentStatusResponse& status, const AppLocalizations& l) {
  const QString none = AppFormat::missingDate();
  const QString separator = QStringLiteral(": ");
  QStringList lines;
  lines << t::plan.in(l) + separator + status.planName.value_or(none);
  lines << t::amount.in(l) + separator +
               (status.amount ? QStringLiteral("$") + AppFormat::plainDecimal(*status.amount) : none);
  lines << t::status.in(l) + separator + localizedStatus(status.status, l);
  for (const PaymentTimelineEvent& e : status.timeline) {
    lines << localizedEvent(e.event, l) + separator + AppFormat::dateTimeFromIso(e.at);
  }
  return lines;
}

// Goes by code, since the messages ProofFile::read puts in its errors are in Spanish only. Other
// codes go to the app-wide texts.
QString ManualPaymentRules::errorText(const AppError& error, const AppLocalizations& l) {
  if (error.code() == QLatin1String(ProofFile::kTooLarge)) return t::proofTooLarge.in(l);
  if (error.code() == QLatin1String(ProofFile::kWrongType)) return t::proofWrongType.in(l);
  if (error.code() == QLatin1String(ProofFile::kUnreadable)) return t::proofUnreadable.in(l);
  return AppErrorL10n::localized(error, l);
}

// Gives one filter string, in English "Images and PDF (*.jpg *.JPG *.jpeg *.JPEG ...)". Both cases
// are listed for dialogs that match patterns case-sensitively.
QStringList ManualPaymentRules::pickerFilters(const AppLocalizations& l) {
  QStringList patterns;
  for (const QString& e : ProofFile::extensions()) patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
  return {t::pickFilter.in(l) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

ManualPaymentViewModel::ManualPaymentViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ManualPaymentViewModel::changed);
  // Without a registered source the object stays idle, with plansState "loading", until attach is
  // called directly.
  if (dependencySource()) attach(dependencySource()());
}

ManualPaymentViewModel::~ManualPaymentViewModel() = default;

// Affects view models constructed afterwards; existing ones keep what they were attached to.
void ManualPaymentViewModel::setDependencies(std::function<ManualPaymentDeps()> make) {
  dependencySource() = std::move(make);
}

// The old plans watch is dropped before the collaborators are replaced, so it can't report for a
// source no longer in use. The status check comes last because it takes a copy of the new deps_.
// That copy holds plain pointers, so the objects behind them must outlive running coroutines as
// well as this view model.
void ManualPaymentViewModel::attach(ManualPaymentDeps deps) {
  plansWatch_.reset();
  deps_ = std::move(deps);
  if (deps_.plans != nullptr) plansWatch_ = deps_.plans->watch([this](const PlansValue::Snapshot&) { emit changed(); });
  emit changed();
  if (deps_.repository != nullptr) fireAndForget(checkExisting(deps_, QPointer<ManualPaymentViewModel>(this)));
}

QString ManualPaymentViewModel::title() const { return t::title.in(l10n()); }
QString ManualPaymentViewModel::backLabel() const { return t::back.in(l10n()); }
QString ManualPaymentViewModel::processingLabel() const { return t::processing.in(l10n()); }
// No method clears request_, so once a request has succeeded the phase stays "instructions".
QString ManualPaymentViewModel::phase() const {
  return request_ ? QStringLiteral("instructions") : QStringLiteral("choosing");
}
QString ManualPaymentViewModel::heading() const { return t::heading.in(l10n()); }
QString ManualPaymentViewModel::subheading() const { return t::subheading.in(l10n()); }
QString ManualPaymentViewModel::plansErrorText() const { return t::plansFailed.in(l10n()); }
QString ManualPaymentViewModel::planLabel() const { return t::plan.in(l10n()); }
QString ManualPaymentViewModel::planPlaceholder() const { return t::choosePlan.in(l10n()); }
QString ManualPaymentViewModel::requestLabel() const { return t::request.in(l10n()); }
QString ManualPaymentViewModel::instructionsTitle() const { return t::instructions.in(l10n()); }
QString ManualPaymentViewModel::includeReferenceText() const { return t::includeReference.in(l10n()); }
QString ManualPaymentViewModel::uploadLabel() const { return t::upload.in(l10n()); }
QString ManualPaymentViewModel::copyLabel() const { return t::copy.in(l10n()); }

QString ManualPaymentViewModel::plansState() const {
  if (deps_.plans == nullptr) return QStringLiteral("loading");
  const auto& snap = deps_.plans->snapshot();
  // The value is tested before the error, so plans already loaded stay listed even if the snapshot
  // also carries an error.
  if (snap.value) return QStringLiteral("list");
  if (snap.error) return QStringLiteral("error");
  return QStringLiteral("loading");
}

QVariantList ManualPaymentViewModel::planOptions() const {
  QVariantList out;
  if (deps_.plans == nullptr || !deps_.plans->snapshot().value) return out;
  for (const PlanDto& plan : *deps_.plans->snapshot().value) {
    out.append(QVariantMap{{QStringLiteral("id"), plan.id},
                           {QStringLiteral("text"),
                            plan.name + QStringLiteral(" — $") + AppFormat::plainDecimal(plan.priceMonthly)}});
  }
  return out;
}

QVariantList ManualPaymentViewModel::methods() const {
  QVariantList out;
  for (const Method& m : kMethods) {
    out.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(m.key)}, {QStringLiteral("label"), m.label.in(l10n())}});
  }
  return out;
}

// Bank and account rows appear only when the service sent them. The reference is the reply's
// referenceCode, not the optional one inside the instructions, and is the same code submitFlow
// sends with the proof.
QVariantList ManualPaymentViewModel::instructionRows() const {
  QVariantList out;
  if (!request_) return out;
  const auto& l = l10n();
  const PaymentInstructions& i = request_->paymentInstructions;
  if (i.bankName) out.append(row(t::bank.in(l), *i.bankName, false));
  if (i.accountNumber) out.append(row(t::account.in(l), *i.accountNumber, true));
  out.append(row(t::amount.in(l), AppFormat::plainDecimal(i.amount) + QLatin1Char(' ') + i.currency, false));
  out.append(row(t::reference.in(l), request_->referenceCode, true));
  out.append(row(t::expires.in(l), AppFormat::dateTimeFromIso(request_->expiresAt), false));
  return out;
}

// Accepts only an id from the current plans; an unknown id leaves the selection as it was and
// emits nothing.
void ManualPaymentViewModel::selectPlan(const QString& planId) {
  if (deps_.plans == nullptr || !deps_.plans->snapshot().value) return;
  for (const PlanDto& plan : *deps_.plans->snapshot().value) {
    if (plan.id != planId) continue;
    selectedPlanId_ = plan.id;
    emit changed();
    return;
  }
}

void ManualPaymentViewModel::selectMethod(const QString& method) {
  for (const Method& m : kMethods) {
    if (method != QLatin1String(m.key)) continue;
    selectedMethod_ = method;
    emit changed();
    return;
  }
}

// canRequest guarantees a selected plan, so the dereference below has a value. Loading is set
// before the coroutine starts, which makes a second click fail that same check.
void ManualPaymentViewModel::requestInstructions() {
  if (!canRequest() || deps_.repository == nullptr) return;
  setLoading(true);
  fireAndForget(requestFlow(deps_, *selectedPlanId_, selectedMethod_, QPointer<ManualPaymentViewModel>(this)));
}

void ManualPaymentViewModel::copy(const QString& value) {
  if (deps_.clipboard == nullptr) return;
  deps_.clipboard->setText(value);
  snack(t::copied.in(l10n()), SnackBarController::Kind::normal);
}

// busy_ covers the time the file dialog is open, when loading_ is still false, and so prevents a
// second dialog. The flow gets its own copy of the request.
void ManualPaymentViewModel::submitProof() {
  if (!request_ || busy_ || loading_ || deps_.repository == nullptr || deps_.picker == nullptr) return;
  busy_ = true;
  fireAndForget(submitFlow(deps_, *request_, QPointer<ManualPaymentViewModel>(this)));
}

void ManualPaymentViewModel::closeStatusDialog() {
  shownStatus_.reset();
  emit changed();
}

QVariantMap ManualPaymentViewModel::statusDialog() const {
  if (!shownStatus_) return {};
  const auto& l = l10n();
  return {{QStringLiteral("title"), t::statusTitle.in(l)},
          {QStringLiteral("lines"), ManualPaymentRules::dialogLines(*shownStatus_, l)},
          {QStringLiteral("okLabel"), t::ok.in(l)}};
}

// Static so that nothing uses an implicit this after the wait: the page may close meanwhile, and
// self is then null. A failed check is silent, since the user didn't ask for it.
QCoro::Task<void> ManualPaymentViewModel::checkExisting(ManualPaymentDeps deps, QPointer<ManualPaymentViewModel> self) {
  self->setLoading(true);
  const Result<PaymentStatusResponse> status = co_await deps.repository->getStatus();
  if (!self) co_return;
  self->setLoading(false);
  if (status.isSuccess() && ManualPaymentRules::isOpen(status.value().status)) self->showStatus(status.value());
}

QCoro::Task<void> ManualPaymentViewModel::requestFlow(ManualPaymentDeps deps, QString planId, QString method,
                                                      QPointer<ManualPaymentViewModel> self) {
  const Result<PaymentRequestResponse> reply =
      co_await deps.repository->requestPayment(planId, QStringLiteral("monthly"), method);
  if (!self) co_return;
  // Cleared before the outcome is examined, so the request button works again after a failure too.
  self->setLoading(false);
  if (reply.isFailure()) {
    self->snack(ManualPaymentRules::errorText(reply.error(), l10n()), SnackBarController::Kind::error);
    co_return;
  }
  self->request_ = reply.value();
  emit self->changed();
}

// Each exit with a living view model must clear busy_, and after the upload has begun loading_
// too; otherwise submitProof would go on refusing.
QCoro::Task<void> ManualPaymentViewModel::submitFlow(ManualPaymentDeps deps, PaymentRequestResponse request,
                                                     QPointer<ManualPaymentViewModel> self) {
  // This reference is used only for the dialog's arguments; later messages call l10n() again to
  // follow a language change during the waits.
  const auto& l = l10n();
  const std::optional<QString> path = co_await deps.picker->pickFile(t::pickTitle.in(l), ManualPaymentRules::pickerFilters(l));
  if (!self) co_return;
  // No path ends the flow quietly: no message is shown, and loading was not yet set.
  if (!path) {
    self->busy_ = false;
    co_return;
  }
  self->setLoading(true);
  const Result<QString> uploaded = co_await deps.repository->uploadProof(*path);
  if (!self) co_return;
  if (uploaded.isFailure()) {
    self->busy_ = false;
    self->setLoading(false);
    self->snack(ManualPaymentRules::errorText(uploaded.error(), l10n()), SnackBarController::Kind::error);
    co_return;
  }
  const Result<SubmitProofResponse> submitted =
      co_await deps.repository->submitProof(request.requestId, request.referenceCode, uploaded.value());
  if (!self) co_return;
  // Both flags are released before the status is fetched, so the page isn't blocked by that last
  // call.
  self->busy_ = false;
  self->setLoading(false);
  if (submitted.isFailure()) {
    self->snack(ManualPaymentRules::errorText(submitted.error(), l10n()), SnackBarController::Kind::error);
    co_return;
  }
  // The service's own message is shown as received, without translation.
  self->snack(submitted.value().message, SnackBarController::Kind::normal);
  co_await refreshStatus(deps, self);
}

// Unlike the opening check, this shows a status of whatever kind, so a verified or rejected
// request also opens the dialog. On failure the snack bar already shown has to suffice.
QCoro::Task<void> ManualPaymentViewModel::refreshStatus(ManualPaymentDeps deps, QPointer<ManualPaymentViewModel> self) {
  const Result<PaymentStatusResponse> status = co_await deps.repository->getStatus();
  if (self && status.isSuccess()) self->showStatus(status.value());
}

// The data is stored and announced before the dialog is requested, so statusDialog is already
// filled when the page opens it.
void ManualPaymentViewModel::showStatus(const PaymentStatusResponse& status) {
  shownStatus_ = status;
  emit changed();
  emit statusDialogRequested();
}

// Repeated values emit nothing. A real change also refreshes canRequest, which depends on this
// flag.
void ManualPaymentViewModel::setLoading(bool loading) {
  if (loading_ == loading) return;
  loading_ = loading;
  emit changed();
}

// A supplied showSnackBar replaces the shared controller; the message goes to one of them, not
// both.
void ManualPaymentViewModel::snack(const QString& text, SnackBarController::Kind kind) {
  if (deps_.showSnackBar) {
    deps_.showSnackBar(text, kind);
  } else {
    SnackBarController::shared().show(text, kind);
  }
}

}  // namespace tarnek
