/*
 * Builds the account, plans, redeem and usage view models over repositories that give fixed
 * answers, and publishes them to QML by name. Each builder in Scenes follows the same path: it
 * stores a sample repository, puts a provider or callback over it, attaches a view model to that,
 * and keeps the model. A single static Scenes owns all of these objects, so the raw pointers and
 * references between them stay valid after installAccountScenes returns. The redeem scenes also
 * need a submit or start call once their model is set up.
 */
#include "account_scenes.h"

#include <QQmlContext>
#include <memory>
#include <vector>

#include "core/async/scheduler.h"
#include "sample_answers.h"
#include "features/bandwidth/presentation/bandwidth_view_model.h"
#include "features/subscription/presentation/plans_view_model.h"
#include "features/subscription/presentation/subscription_view_model.h"
#include "features/voucher/presentation/redeem_view_model.h"
#include "features/wallet/presentation/reserve_card_view_model.h"

namespace gallery {
namespace {

using namespace tarnek;

// The stock failure: it fills the error scenes and also stands in for answers that a scene does
// not care about.
AppError refused() { return AppError(QStringLiteral("FORBIDDEN"), QStringLiteral("Sin permiso.")); }

// One repository per scene, answering its one answer (or never, for the loading scene).
class SampleSubscriptions final : public SubscriptionRepository {
 public:
  // The wait delays both the subscription and the plans.
  SampleSubscriptions(Result<SubscriptionDto> current, Result<QVector<PlanDto>> plans, Millis wait = Millis{0})
      : current_(std::move(current)), plans_(std::move(plans)), wait_(wait) {}
  QCoro::Task<Result<SubscriptionDto>> getCurrent() override { return later(current_, wait_); }
  QCoro::Task<Result<QVector<PlanDto>>> getPlans() override { return later(plans_, wait_); }
  // The value type is spelled out because a bare AppError does not tell which Result the task
  // should carry.
  QCoro::Task<Result<CheckoutResponse>> checkout(QString, QString) override { return later<CheckoutResponse>(refused(), Millis{0}); }
  QCoro::Task<Result<SwitchToFreeResult>> switchToFree() override { return later<SwitchToFreeResult>(refused(), Millis{0}); }

 private:
  Result<SubscriptionDto> current_;
  Result<QVector<PlanDto>> plans_;
  Millis wait_;
};

class SampleUsage final : public BandwidthRepository {
 public:
  explicit SampleUsage(Result<BandwidthUsageDto> usage) : usage_(std::move(usage)) {}
  QCoro::Task<Result<BandwidthUsageDto>> getUsage() override { return later(usage_, Millis{0}); }

 private:
  Result<BandwidthUsageDto> usage_;
};

class SampleWallet final : public WalletRepository {
 public:
  explicit SampleWallet(WalletDto wallet) : wallet_(std::move(wallet)) {}
  QCoro::Task<Result<WalletDto>> getWallet() override { return later<WalletDto>(Success{wallet_}, Millis{0}); }

 private:
  WalletDto wallet_;
};

class SampleVouchers final : public VoucherRepository {
 public:
  explicit SampleVouchers(Result<RedeemResponse> answer) : answer_(std::move(answer)) {}
  // The code is ignored; what the scene shows as the outcome depends on the answer given at
  // construction.
  QCoro::Task<Result<RedeemResponse>> redeem(QString) override { return later(answer_, Millis{0}); }

 private:
  Result<RedeemResponse> answer_;
};

// An empty capGb, validity or mbps leaves that optional field without a value, as in the "unl"
// plan, which has none of the three.
PlanDto plan(QString id, QString name, QString slug, double price, int devices, std::optional<std::int64_t> capGb,
             std::optional<std::int64_t> validity, std::optional<std::int64_t> mbps = std::nullopt) {
  PlanDto p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.slug = std::move(slug);
  p.priceMonthly = price;
  p.maxDevices = devices;
  p.dataCapGb = capGb;
  p.validityDays = validity;
  p.bandwidthLimitMbps = mbps;
  return p;
}

// The order matters: subscription() picks its plan from this list by index.
QVector<PlanDto> samplePlans() {
  return {plan("free", "Free", "free", 0, 1, 2, std::nullopt, 10), plan("r12", "Recarga 12 GB", "recarga-12", 4.99, 3, 12, 30),
          plan("r36", "Recarga 36 GB", "recarga-36", 9.99, 5, 36, 30),
          plan("unl", "Ilimitado", "ilimitado", 19.99, 10, std::nullopt, std::nullopt)};
}

SubscriptionDto subscription(QString status) {
  SubscriptionDto s;
  s.id = QStringLiteral("sub_1");
  // Index 2 is "Recarga 36 GB": 9.99 a month, 5 devices, 36 GB, 30 days. Inserting a plan before
  // it changes the account scenes too.
  s.plan = samplePlans()[2];
  s.status = std::move(status);
  s.billingCycle = QStringLiteral("monthly");
  s.currentPeriodStart = QStringLiteral("2025-06-01T00:00:00Z");
  s.currentPeriodEnd = QStringLiteral("2025-07-01T15:00:00Z");
  return s;
}

// Only the gigabytes and the projection are computed here. Percentage, cap, throttling and willHit
// are taken as given, so the caller has to keep them consistent: 29,520,000,000 bytes against a
// cap of 36 GB is the 82 percent that usage_near passes.
BandwidthUsageDto usage(std::int64_t bytes, std::optional<double> percent, std::optional<std::int64_t> capGb,
                        bool throttled = false, std::optional<std::int64_t> mbps = std::nullopt, bool willHit = false) {
  BandwidthUsageDto u;
  u.period = QStringLiteral("2025-06");
  u.bytesUsed = bytes;
  // Decimal gigabytes: 14,400,000,000 bytes become 14.4, not the 13.4 that a division by 2^30
  // would give.
  u.gbUsed = static_cast<double>(bytes) / 1e9;
  u.percentageUsed = percent;
  u.dataCapGb = capGb;
  u.isThrottled = throttled;
  u.currentBandwidthMbps = mbps;
  u.daysRemaining = 12;
  u.willHitCap = willHit;
  // The projection is a fixed 1.6 times the usage so far, 8.75 GB giving 14 GB. Without a
  // percentage it stays unset.
  if (percent) u.projectedUsageGb = static_cast<double>(bytes) / 1e9 * 1.6;
  return u;
}

WalletDto wallet(double reserve, bool autoReload, QString source) {
  WalletDto w;
  w.reserveGb = reserve;
  w.autoReloadEnabled = autoReload;
  w.autoReloadSource = std::move(source);
  return w;
}

// Owns everything the scenes are made of. Members are destroyed in reverse order of declaration,
// so the models go first, then each provider before the repository it reads, and the shared
// broadcast and lifecycle last; keep that order when adding a member. The vectors hold
// unique_ptrs, so growing one moves the pointers but not the objects, and references handed out
// earlier remain good.
struct Scenes {
  // Shared by the usage and wallet providers, which need a broadcast to be built; nothing in these
  // scenes sends on it.
  Broadcast<bool> settled;
  AppLifecycle lifecycle;
  std::vector<std::unique_ptr<SubscriptionRepository>> subscriptionRepos;
  std::vector<std::unique_ptr<SubscriptionValue>> subscriptionValues;
  std::vector<std::unique_ptr<PlansValue>> plansValues;
  std::vector<std::unique_ptr<BandwidthRepository>> usageRepos;
  std::vector<std::unique_ptr<BandwidthUsageProvider>> usageProviders;
  std::vector<std::unique_ptr<WalletRepository>> walletRepos;
  std::vector<std::unique_ptr<WalletProvider>> walletProviders;
  std::vector<std::unique_ptr<VoucherRepository>> voucherRepos;
  std::vector<std::unique_ptr<QObject>> models;

  // Stores a new repository for every call, so scenes never share answers. The reference lasts as
  // long as this Scenes.
  SubscriptionRepository& repo(Result<SubscriptionDto> current, Result<QVector<PlanDto>> plans, Millis wait = Millis{0}) {
    subscriptionRepos.push_back(std::make_unique<SampleSubscriptions>(std::move(current), std::move(plans), wait));
    return *subscriptionRepos.back();
  }

  // The wait reaches the repository unchanged: kForever keeps the page in its loading state, the
  // default zero lets the answer through.
  QObject* account(Result<SubscriptionDto> current, Millis wait = Millis{0}) {
    auto& r = repo(std::move(current), Success{samplePlans()}, wait);
    subscriptionValues.push_back(makeSubscriptionProvider(Scheduler::system(), r));
    SubscriptionDeps deps;
    deps.subscription = subscriptionValues.back().get();
    deps.lifecycle = &lifecycle.changes;
    deps.email = [] { return QStringLiteral("ana@example.com"); };
    deps.role = [] { return QStringLiteral("user"); };
    deps.siteUrl = QStringLiteral("https://tarnekvpn.example");
    deps.siteDomain = QStringLiteral("tarnekvpn.example");
    auto vm = std::make_unique<SubscriptionViewModel>();
    // The dependencies are moved into the model, so they must be complete by this point.
    vm->attach(std::move(deps));
    models.push_back(std::move(vm));
    return models.back().get();
  }

  QObject* plans(Result<QVector<PlanDto>> list) {
    // The plans page reads only the list, so the subscription half of the repository is simply a
    // refusal.
    auto& r = repo(refused(), std::move(list));
    plansValues.push_back(makePlansProvider(r));
    PlansDeps deps;
    deps.plans = plansValues.back().get();
    auto vm = std::make_unique<PlansViewModel>();
    vm->attach(std::move(deps));
    models.push_back(std::move(vm));
    return models.back().get();
  }

  // Returns the concrete type, not QObject, because some scenes must still call submit() or
  // start(). Neither is called here.
  RedeemViewModel* redeem(Result<RedeemResponse> answer, QString code = {}, bool autoRedeem = false) {
    voucherRepos.push_back(std::make_unique<SampleVouchers>(std::move(answer)));
    VoucherRepository* repository = voucherRepos.back().get();
    RedeemDeps deps;
    // Captures the repository's own address rather than a reference to the vector's element, which
    // would dangle once voucherRepos grows.
    deps.redeem = [repository](QString c) { return repository->redeem(c); };
    deps.showSnackBar = [](const QString&, SnackBarController::Kind) {};
    auto vm = std::make_unique<RedeemViewModel>();
    vm->attach(std::move(deps));
    // Code and auto-redeem are set after attach and before the caller's start(), so the model
    // starts with both in place.
    vm->setCode(code);
    vm->setAutoRedeem(autoRedeem);
    // Taken before the move below, which leaves vm empty.
    auto* raw = vm.get();
    models.push_back(std::move(vm));
    return raw;
  }

  QObject* usagePage(Result<BandwidthUsageDto> answer) {
    usageRepos.push_back(std::make_unique<SampleUsage>(std::move(answer)));
    usageProviders.push_back(std::make_unique<BandwidthUsageProvider>(Scheduler::system(), *usageRepos.back(), settled));
    auto vm = std::make_unique<BandwidthViewModel>();
    vm->attach(usageProviders.back().get());
    models.push_back(std::move(vm));
    return models.back().get();
  }

  QObject* reserve(WalletDto w) {
    walletRepos.push_back(std::make_unique<SampleWallet>(std::move(w)));
    walletProviders.push_back(std::make_unique<WalletProvider>(*walletRepos.back(), settled));
    auto vm = std::make_unique<ReserveCardViewModel>();
    vm->attach(walletProviders.back().get());
    models.push_back(std::move(vm));
    return models.back().get();
  }
};

// Built on first use and kept until the program exits, so the models outlive the QML engine, which
// is local to main.
Scenes& scenes() {
  static Scenes instance;
  return instance;
}

}  // namespace

// Must run before the QML that uses these names is loaded, so that its bindings find them on first
// evaluation.
void installAccountScenes(QQmlContext* context) {
  Scenes& s = scenes();
  // setContextProperty does not take ownership of the object; Scenes keeps it.
  const auto set = [context](const char* name, QObject* model) { context->setContextProperty(QString::fromLatin1(name), model); };
  set("account_loading", s.account(Success{subscription("active")}, kForever));
  set("account_none", s.account(AppError(QStringLiteral("NO_ACTIVE_SUBSCRIPTION"), {})));
  set("account_active", s.account(Success{subscription("active")}));
  set("account_past_due", s.account(Success{subscription("past_due")}));
  set("account_error", s.account(refused()));
  set("plans_list", s.plans(Success{samplePlans()}));
  set("plans_error", s.plans(AppError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("Sin conexión"))));
  set("redeem_form", s.redeem(refused(), QStringLiteral("QARLO-7K2M-9XQ4-TR8P")));
  RedeemViewModel* fieldError = s.redeem(refused(), QStringLiteral("QARLO-7K"));
  // Submits the short code by hand, since auto-redeem is off for this model.
  fieldError->submit(QStringLiteral("QARLO-7K"));
  set("redeem_field_error", fieldError);
  RedeemViewModel* needsAccount = s.redeem(refused(), QStringLiteral("T-4F8H-2KD9-MN3B"), true);
  // With auto-redeem on, start() sets the model going without a tap; the repository behind it
  // would answer FORBIDDEN.
  needsAccount->start();
  set("redeem_needs_account", needsAccount);
  RedeemViewModel* success =
      s.redeem(Success{RedeemResponse{true, QStringLiteral("Recarga 36 GB"), 30, QStringLiteral("2025-07-15")}},
               QStringLiteral("QARLO-7K2M-9XQ4-TR8P"), true);
  // Same route as the scene above, but with a successful answer to show.
  success->start();
  set("redeem_success", success);
  set("usage_normal", s.usagePage(Success{usage(8750000000, 16.3, 50)}));
  set("usage_normal_reserve", s.reserve(wallet(2.5, true, QStringLiteral("reserve"))));
  set("usage_none", s.usagePage(Success{usage(0, std::nullopt, std::nullopt)}));
  set("usage_none_reserve", s.reserve(WalletDto{}));
  set("usage_near", s.usagePage(Success{usage(29520000000, 82, 36, false, std::nullopt, true)}));
  set("usage_near_reserve", s.reserve(wallet(0, true, QStringLiteral("card"))));
  set("usage_throttled", s.usagePage(Success{usage(14400000000, 120, 12, true, 2, true)}));
  set("usage_throttled_reserve", s.reserve(wallet(3, false, QStringLiteral("card"))));
  set("usage_error", s.usagePage(refused()));
}

}  // namespace gallery
