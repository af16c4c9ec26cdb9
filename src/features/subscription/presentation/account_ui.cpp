/*
 * Builds the repositories and providers behind the account pages and hands them to the pages' view
 * models. The constructor creates the shared objects; install() then registers a factory with each
 * view model class, and a factory collects the dependencies when it is called. Pages therefore
 * work on the same providers: a plan switch or a redeemed voucher refreshes the very subscription
 * object that the subscription page receives. The factories keep a pointer to this runtime, so it
 * must outlive them and the view models they serve.
 */
#include "features/subscription/presentation/account_ui.h"

#include "features/account_deletion/data/account_deletion_repository.h"
#include "features/account_deletion/presentation/delete_account_view_model.h"
#include "features/bandwidth/presentation/bandwidth_view_model.h"
#include "features/devices/presentation/devices_view_model.h"
#include "features/manual_payment/presentation/manual_payment_view_model.h"
#include "features/subscription/presentation/plans_view_model.h"
#include "features/subscription/presentation/subscription_view_model.h"
#include "features/voucher/presentation/redeem_view_model.h"
#include "features/wallet/presentation/reserve_card_view_model.h"

namespace tarnek {

// The members are built in the order of their declaration: sources_ first, then the repositories,
// then the providers that use them. The API client, the scheduler and the settled broadcast are
// dereferenced here and must not be null.
AccountUiRuntime::AccountUiRuntime(AccountUiSources sources)
    : sources_(std::move(sources)),
      subscriptions_(*sources_.api),
      walletRepository_(*sources_.api),
      vouchers_(*sources_.api),
      manualPayments_(*sources_.api),
      subscription_(makeSubscriptionProvider(*sources_.scheduler, subscriptions_)),
      plans_(makePlansProvider(subscriptions_)),
      wallet_(walletRepository_, *sources_.settled) {
  // Without a device repository devices_ stays null, and install() then passes the devices page a
  // null provider and no removeDevice.
  if (sources_.devices != nullptr) {
    devices_ = std::make_unique<DevicesProvider>(
        DevicesProviderDeps{sources_.scheduler, sources_.devices, sources_.settled, sources_.lastSettled});
  }
}

// Call this before QML creates the pages: PlansViewModel, for one, asks for its dependencies only
// in its constructor.
void AccountUiRuntime::install() {
  const auto openUrl = [this](const QString& url) { return sources_.urls->openExternalUrlIfSafe(url); };
  SubscriptionViewModel::setDependencies([this, openUrl] {
    SubscriptionDeps deps;
    deps.subscription = subscription_.get();
    // The lifecycle is optional; without one the page receives a null broadcast.
    deps.lifecycle = sources_.lifecycle ? &sources_.lifecycle->changes : nullptr;
    deps.email = sources_.email;
    deps.role = sources_.role;
    deps.logout = sources_.logout;
    deps.openUrl = openUrl;
    deps.siteUrl = siteBaseUrl();
    deps.siteDomain = siteDomain();
    return deps;
  });
  PlansViewModel::setDependencies([this, openUrl] {
    PlansDeps deps;
    deps.plans = plans_.get();
    // A plain function that returns the repository's task, not a coroutine itself, so no suspended
    // code depends on the lambda's captures.
    deps.checkout = [this](QString planId, QString cycle) { return subscriptions_.checkout(planId, cycle); };
    deps.switchToFree = [this] { return subscriptions_.switchToFree(); };
    deps.refreshSubscription = [this] { subscription_->refresh(); };
    deps.openUrl = openUrl;
    return deps;
  });
  RedeemViewModel::setDependencies([this] {
    RedeemDeps deps;
    deps.redeem = [this](QString code) { return vouchers_.redeem(code); };
    deps.refreshSubscription = [this] { subscription_->refresh(); };
    return deps;
  });
  ReserveCardViewModel::setDependencies([this] { return &wallet_; });
  BandwidthViewModel::setDependencies([this] { return sources_.bandwidthUsage; });
  ManualPaymentViewModel::setDependencies([this] {
    ManualPaymentDeps deps;
    deps.repository = &manualPayments_;
    // The same provider as on the plans page, so both read one plan list.
    deps.plans = plans_.get();
    deps.picker = sources_.picker;
    deps.clipboard = sources_.clipboard;
    return deps;
  });
  DevicesViewModel::setDependencies([this] {
    DevicesDeps deps;
    deps.devices = devices_.get();
    deps.scheduler = sources_.scheduler;
    deps.lifecycle = sources_.lifecycle ? &sources_.lifecycle->changes : nullptr;
    if (sources_.devices != nullptr) {
      // A local copy of the pointer, so the callback depends on the repository and not on this
      // runtime.
      DeviceRepository* repository = sources_.devices;
      deps.removeDevice = [repository](QString id) { return repository->removeDevice(std::move(id)); };
    }
    return deps;
  });
  // The deletion page's repository is made when the page opens and lives while its calls run.
  DeleteAccountViewModel::setDependencies([this] {
    // The three callbacks share ownership; the repository is freed when the last copy of them is
    // gone.
    auto repository = std::make_shared<AccountDeletionRepository>(*sources_.api);
    DeleteAccountDeps deps;
    deps.getStatus = [repository] { return repository->getStatus(); };
    deps.requestDeletion = [repository](QString email) { return repository->requestDeletion(std::move(email)); };
    deps.cancelDeletion = [repository] { return repository->cancelDeletion(); };
    return deps;
  });
}

}  // namespace tarnek
