/*
 * Turns the signed-in user, the current subscription and the active language into the texts and
 * lists the account page binds to. Getters compute from deps_ and the value's snapshot on each
 * read, and the changed signal makes QML read them again. That signal follows a language change, a
 * new snapshot, attach() or a pull. Refreshing only asks the shared value to fetch; the result
 * comes back through the watch set up in attach().
 */
#include "features/subscription/presentation/subscription_view_model.h"

#include "core/async/tasks.h"
#include "core/config/purchase_config.h"
#include "core/l10n/active_locale.h"
#include "core/utils/format.h"
#include "features/subscription/presentation/account_texts.h"

namespace tarnek {
namespace {

// A function-local static is built on first use, so setDependencies() works however early it is
// called. Until then the function is empty and the constructor attaches nothing.
std::function<SubscriptionDeps()>& dependencySource() {
  static std::function<SubscriptionDeps()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

const QString kGreen = QStringLiteral("#43A047");
const QString kRed = QStringLiteral("#E53935");

QVariantMap row(const QString& label, const QString& value) {
  return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

}  // namespace

SubscriptionViewModel::SubscriptionViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &SubscriptionViewModel::changed);
  if (dependencySource()) attach(dependencySource()());
}

SubscriptionViewModel::~SubscriptionViewModel() = default;

void SubscriptionViewModel::setDependencies(std::function<SubscriptionDeps()> make) {
  dependencySource() = std::move(make);
}

void SubscriptionViewModel::attach(SubscriptionDeps deps) {
  // The old watches end before deps_ is replaced, so the former sources' callbacks do not act on
  // the new ones.
  watch_.reset();
  lifecycleWatch_.reset();
  deps_ = std::move(deps);
  if (deps_.lifecycle != nullptr) {
    lifecycleWatch_ = deps_.lifecycle->subscribe([this](AppLifecycleState s) { onLifecycle(s); });
  }
  if (deps_.subscription != nullptr) {
    watch_ = deps_.subscription->watch([this](const SubscriptionValue::Snapshot& snap) {
      // Any snapshot that is not loading ends the pull indicator, whether it carries a value or an
      // error.
      if (!snap.loading) refreshing_ = false;
      emit changed();
    });
  }
  emit changed();
}

void SubscriptionViewModel::onLifecycle(AppLifecycleState state) {
  if (state == AppLifecycleState::Resumed) refresh();
}

QString SubscriptionViewModel::title() const { return account_texts::title.in(l10n()); }
QString SubscriptionViewModel::retryLabel() const { return account_texts::retry.in(l10n()); }
QString SubscriptionViewModel::logoutLabel() const { return account_texts::logout.in(l10n()); }

QString SubscriptionViewModel::avatarLetter() const {
  const QString mail = email();
  if (mail.isEmpty()) return QStringLiteral("U");
  // The first code point, surrogate pairs included.
  const qsizetype length = (mail.size() > 1 && mail.at(0).isHighSurrogate() && mail.at(1).isLowSurrogate()) ? 2 : 1;
  return mail.left(length).toUpper();
}

QString SubscriptionViewModel::email() const { return deps_.email ? deps_.email() : QString(); }

QString SubscriptionViewModel::roleText() const {
  const QString role = deps_.role ? deps_.role() : QString();
  // The fallback needs both texts to be empty. A user with an e-mail but no role gets an empty
  // text, not "user".
  return role.isEmpty() && email().isEmpty() ? QStringLiteral("user") : role;
}

QString SubscriptionViewModel::state() const {
  if (deps_.subscription == nullptr) return QStringLiteral("loading");
  const auto& snap = deps_.subscription->snapshot();
  // Two optionals are nested here: the outer one says whether a fetch has delivered, the inner one
  // whether a subscription exists. The value is tested before the error, so a snapshot holding
  // both still shows the card or the invitation.
  if (snap.value) return *snap.value ? QStringLiteral("subscription") : QStringLiteral("none");
  if (snap.error) return QStringLiteral("error");
  return QStringLiteral("loading");
}

QVariantMap SubscriptionViewModel::error() const {
  return {{QStringLiteral("code"), QStringLiteral("SUBSCRIPTION_LOAD_FAILED")},
          {QStringLiteral("message"), account_texts::loadFailed.in(l10n())}};
}

namespace {
// The result points into the value's snapshot, so callers read it at once and do not keep it
// across a refresh. Null covers a missing source, no value yet and no subscription alike.
const SubscriptionDto* shownSubscription(SubscriptionValue* value) {
  if (value == nullptr) return nullptr;
  const auto& snap = value->snapshot();
  return (snap.value && *snap.value) ? &**snap.value : nullptr;
}
}  // namespace

QString SubscriptionViewModel::planTitle() const {
  const SubscriptionDto* s = shownSubscription(deps_.subscription);
  return s ? account_texts::plan.in(l10n()) + QLatin1Char(' ') + s->plan.name : QString();
}

bool SubscriptionViewModel::active() const {
  const SubscriptionDto* s = shownSubscription(deps_.subscription);
  return s && s->isActive();
}

QString SubscriptionViewModel::statusText() const {
  const SubscriptionDto* s = shownSubscription(deps_.subscription);
  if (!s) return {};
  // An inactive subscription shows the service's own status word, untranslated.
  return s->isActive() ? account_texts::active.in(l10n()) : s->status;
}

QString SubscriptionViewModel::statusColor() const { return active() ? kGreen : kRed; }

QVariantList SubscriptionViewModel::rows() const {
  const SubscriptionDto* s = shownSubscription(deps_.subscription);
  if (!s) return {};
  const auto& l = l10n();
  const PlanDto& p = s->plan;
  // An absent limit means unlimited; a limit of 50 gives "50 Mbps", and 0 would show as "0 Mbps".
  const QString speed = p.bandwidthLimitMbps ? QString::number(*p.bandwidthLimitMbps) + QStringLiteral(" Mbps")
                                             : account_texts::unlimitedSpeed.in(l);
  return {
      row(account_texts::devices.in(l), QString::number(p.maxDevices) + account_texts::devicesMax.in(l)),
      row(account_texts::speed.in(l), speed),
      row(account_texts::data.in(l),
          dataCapLabel(p.dataCapGb, p.dataCapMb, account_texts::perMonth.in(l), account_texts::unlimitedData.in(l))),
      row(account_texts::expires.in(l), AppFormat::dateFromIso(s->currentPeriodEnd)),
  };
}

QString SubscriptionViewModel::noSubscriptionTitle() const { return account_texts::noSubscription.in(l10n()); }
QString SubscriptionViewModel::noSubscriptionText() const { return account_texts::noSubscriptionText.in(l10n()); }
QString SubscriptionViewModel::redeemLabel() const { return account_texts::redeemVoucher.in(l10n()); }

QString SubscriptionViewModel::buyLabel() const {
  if (!kCanPointToWebStore) return {};
  return account_texts::buyAt.in(l10n()) + deps_.siteDomain;
}

QVariantList SubscriptionViewModel::menu() const {
  // Only the title follows the language; icon names and locations are fixed keys for the page.
  const auto entry = [](const TextPair& title, const char* icon, const char* location) {
    return QVariantMap{{QStringLiteral("title"), title.in(l10n())},
                       {QStringLiteral("icon"), QString::fromLatin1(icon)},
                       {QStringLiteral("location"), QString::fromLatin1(location)}};
  };
  return {entry(account_texts::redeemVoucher, "card_giftcard", "/redeem"),
          entry(account_texts::devices, "devices", "/account/devices"),
          entry(account_texts::dataUsage, "data_usage", "/account/bandwidth")};
}

void SubscriptionViewModel::refresh() {
  if (deps_.subscription != nullptr) deps_.subscription->refresh();
}

void SubscriptionViewModel::pullToRefresh() {
  if (deps_.subscription == nullptr) return;
  // The flag goes up before the fetch starts, because the watch clears it. Set afterwards, it
  // could stay true when a fetch ends at once. Without a source nothing would ever clear it, hence
  // the early return above.
  refreshing_ = true;
  emit changed();
  deps_.subscription->refresh();
}

void SubscriptionViewModel::openPricing() {
  if (!kCanPointToWebStore || !deps_.openUrl) return;
  deps_.openUrl(deps_.siteUrl + QStringLiteral("/pricing"));  // the result is ignored
}

void SubscriptionViewModel::logout() {
  if (!deps_.logout) return;
  // The flow is static and gets its own copy of the logout function, so signing out carries on if
  // the page is destroyed meanwhile; the QPointer then reads null.
  fireAndForget(logoutFlow(deps_.logout, QPointer<SubscriptionViewModel>(this)));
}

QCoro::Task<void> SubscriptionViewModel::logoutFlow(std::function<QCoro::Task<void>()> logout,
                                                    QPointer<SubscriptionViewModel> self) {
  co_await logout();
  if (!self) co_return;  // the page is gone
  emit self->navigationRequested(QStringLiteral("/auth/login"));
}

}  // namespace tarnek
