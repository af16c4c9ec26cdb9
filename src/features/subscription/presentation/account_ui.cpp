#include "features/subscription/presentation/account_ui.h"

#include "features/bandwidth/presentation/bandwidth_view_model.h"
#include "features/subscription/presentation/plans_view_model.h"
#include "features/subscription/presentation/subscription_view_model.h"
#include "features/voucher/presentation/redeem_view_model.h"
#include "features/wallet/presentation/reserve_card_view_model.h"

namespace tarnek {

AccountUiRuntime::AccountUiRuntime(AccountUiSources sources)
    : sources_(std::move(sources)),
      subscriptions_(*sources_.api),
      walletRepository_(*sources_.api),
      vouchers_(*sources_.api),
      subscription_(makeSubscriptionProvider(*sources_.scheduler, subscriptions_)),
      plans_(makePlansProvider(subscriptions_)),
      wallet_(walletRepository_, *sources_.settled) {}

void AccountUiRuntime::install() {
  const auto openUrl = [this](const QString& url) { return sources_.urls->openExternalUrlIfSafe(url); };
  SubscriptionViewModel::setDependencies([this, openUrl] {
    SubscriptionDeps deps;
    deps.subscription = subscription_.get();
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
}

}  // namespace tarnek
