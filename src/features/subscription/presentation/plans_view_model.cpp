/*
 * Presents the plan list as QML cards and carries out the choice of a plan. Data comes from the
 * plans provider's snapshot; a change there or of the language emits changed, and QML reads the
 * getters again. select() starts one of two coroutines, the switch to the free plan or a checkout,
 * and busy_ admits one at a time. Both coroutines hold copies of the dependencies and a guarded
 * pointer to the view model, because the page may close while a request runs.
 */
#include "features/subscription/presentation/plans_view_model.h"

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "core/utils/format.h"
#include "features/subscription/presentation/account_texts.h"

namespace tarnek {
namespace {

// The function-local static is created on first use, so it is ready whenever setDependencies or a
// constructor asks for it.
std::function<PlansDeps()>& dependencySource() {
  static std::function<PlansDeps()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

}  // namespace

// For 3 devices, a limit of 100 and a validity of 30 days the lines are "3 devices", "100 Mbps",
// the data cap label and "Válido 30 días". The last line is left out when the plan has no
// validity.
QStringList PlanRules::featureLines(const PlanDto& plan, const AppLocalizations& l) {
  QStringList lines;
  lines << QString::number(plan.maxDevices) + (plan.maxDevices <= 1 ? plan_texts::device : plan_texts::devices).in(l);
  lines << (plan.bandwidthLimitMbps ? QString::number(*plan.bandwidthLimitMbps) + QStringLiteral(" Mbps")
                                    : plan_texts::unlimitedSpeed.in(l));
  lines << dataCapLabel(plan.dataCapGb, plan.dataCapMb, plan_texts::perMonth.in(l), plan_texts::unlimitedData.in(l));
  if (plan.validityDays) lines << QStringLiteral("Válido %1 días").arg(*plan.validityDays);
  return lines;
}

// Two codes have a text of their own here; every other error goes through the general
// localization.
QString PlanRules::checkoutErrorText(const AppError& error, const AppLocalizations& l) {
  if (error.code() == QLatin1String("ALREADY_SUBSCRIBED")) return QString::fromUtf8(plan_texts::alreadySubscribed);
  if (error.code() == QLatin1String("CARD_PAYMENT_UNAVAILABLE")) return QString::fromUtf8(plan_texts::cardUnavailable);
  return AppErrorL10n::localized(error, l);
}

QString PlanRules::switchedText(const SwitchToFreeResult& result, const AppLocalizations& l) {
  if (result.wasAlreadyFree()) return plan_texts::alreadyFree.in(l);
  if (result.isScheduled()) return plan_texts::scheduled.in(l);
  return plan_texts::switched.in(l);
}

PlansViewModel::PlansViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &PlansViewModel::changed);
  // Without a registered factory the view model stays detached: state() answers "loading" and
  // cards() is empty until attach() is called.
  if (dependencySource()) attach(dependencySource()());
}

PlansViewModel::~PlansViewModel() = default;

// Affects only view models created afterwards; existing ones keep what they have.
void PlansViewModel::setDependencies(std::function<PlansDeps()> make) { dependencySource() = std::move(make); }

void PlansViewModel::attach(PlansDeps deps) {
  // The old watch ends before deps_ is replaced, so it cannot report for a provider this object no
  // longer uses.
  watch_.reset();
  deps_ = std::move(deps);
  if (deps_.plans != nullptr) watch_ = deps_.plans->watch([this](const PlansValue::Snapshot&) { emit changed(); });
  // Everything shown may differ with the new dependencies, even before the provider reports a
  // change.
  emit changed();
}

QString PlansViewModel::title() const { return plan_texts::title.in(l10n()); }

QString PlansViewModel::state() const {
  if (deps_.plans == nullptr) return QStringLiteral("loading");
  const auto& snap = deps_.plans->snapshot();
  // The value is tested before the error, so a list that is still held stays visible when the
  // snapshot also carries an error.
  if (snap.value) return QStringLiteral("list");
  if (snap.error) return QStringLiteral("error");
  return QStringLiteral("loading");
}

// Looks at the error alone, so it can be filled while state() says "list".
QVariantMap PlansViewModel::error() const {
  if (deps_.plans == nullptr || !deps_.plans->snapshot().error) return {};
  const AppError& e = *deps_.plans->snapshot().error;
  return {{QStringLiteral("code"), e.code()}, {QStringLiteral("message"), e.message()}};
}

QVariantList PlansViewModel::cards() const {
  QVariantList out;
  if (deps_.plans == nullptr || !deps_.plans->snapshot().value) return out;
  const auto& l = l10n();
  for (const PlanDto& plan : *deps_.plans->snapshot().value) {
    const QString price = AppFormat::currency(plan.priceMonthly) + QLatin1Char(' ') + plan_texts::perMonth.in(l);
    const QStringList lines = PlanRules::featureLines(plan, l);
    out.append(QVariantMap{
        {QStringLiteral("id"), plan.id},
        {QStringLiteral("name"), plan.name},
        {QStringLiteral("popular"), PlanRules::isPopular(plan)},
        {QStringLiteral("priceText"), price},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("selectLabel"), plan_texts::select.in(l)},
        {QStringLiteral("accessibleName"), plan.name + QStringLiteral(". ") + price},
    });
  }
  return out;
}

void PlansViewModel::refresh() {
  if (deps_.plans != nullptr) deps_.plans->refresh();
}

// Ignores the call while another choice is running, before the plans are loaded, or for an id that
// is not in the list. busy_ is set only after these checks, since only the flows clear it.
void PlansViewModel::select(const QString& planId) {
  if (busy_ || deps_.plans == nullptr || !deps_.plans->snapshot().value) return;
  const auto& plans = *deps_.plans->snapshot().value;
  const auto found = std::find_if(plans.cbegin(), plans.cend(), [&](const PlanDto& p) { return p.id == planId; });
  if (found == plans.cend()) return;
  busy_ = true;
  QPointer<PlansViewModel> self(this);
  if (PlanRules::isFreePlan(*found)) {
    fireAndForget(switchFlow(deps_, self));
  } else {
    // The id is copied into the coroutine, so a later refresh of the list cannot invalidate it.
    fireAndForget(checkoutFlow(deps_, found->id, self));
  }
}

QCoro::Task<void> PlansViewModel::checkoutFlow(PlansDeps deps, QString planId, QPointer<PlansViewModel> self) {
  if (!deps.checkout) {
    // Nothing will run, so the lock is released here; otherwise select() would stay blocked.
    if (self) self->busy_ = false;
    co_return;
  }
  const Result<CheckoutResponse> result = co_await deps.checkout(planId, QStringLiteral("monthly"));
  if (!self) co_return;  // the page is gone
  // Cleared before the result is examined, so the user can choose again after a failure as well as
  // after a success.
  self->busy_ = false;
  if (result.isFailure()) {
    self->snack(PlanRules::checkoutErrorText(result.error(), l10n()), SnackBarController::Kind::error);
    co_return;
  }
  // Success shows no message; the checkout continues at the returned address.
  if (deps.openUrl) deps.openUrl(result.value().checkoutUrl);
}

QCoro::Task<void> PlansViewModel::switchFlow(PlansDeps deps, QPointer<PlansViewModel> self) {
  if (!deps.switchToFree) {
    if (self) self->busy_ = false;
    co_return;
  }
  const Result<SwitchToFreeResult> result = co_await deps.switchToFree();
  if (!self) co_return;
  self->busy_ = false;
  if (result.isFailure()) {
    self->snack(AppErrorL10n::localized(result.error(), l10n()), SnackBarController::Kind::error);
    co_return;
  }
  // Runs only after a successful switch, so that the subscription is loaded again with the new
  // state.
  if (deps.refreshSubscription) deps.refreshSubscription();
  self->snack(PlanRules::switchedText(result.value(), l10n()), SnackBarController::Kind::success);
}

// An injected showSnackBar takes precedence over the shared controller.
void PlansViewModel::snack(const QString& text, SnackBarController::Kind kind) {
  if (deps_.showSnackBar) {
    deps_.showSnackBar(text, kind);
  } else {
    SnackBarController::shared().show(text, kind);
  }
}

}  // namespace tarnek
