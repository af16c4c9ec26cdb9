/*
 * Gives account tests scripted repositories, sample data and a recorder, all working on virtual
 * time. A fake passes each call to a script, which counts it, picks an answer and may sleep on the
 * fake's scheduler; tests fill the scripts first and read the counters and logs afterwards. The
 * fakes hold the scheduler by reference, so it must outlive them.
 */
#pragma once

#include <QStringList>
#include <deque>
#include <vector>

#include "core/async/manual_scheduler.h"
#include "features/subscription/domain/subscription_repository.h"
#include "features/voucher/domain/voucher_repository.h"
#include "features/wallet/domain/wallet_repository.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek::testing {

// Answers from a queue (the last answer repeats), each after `delay` of virtual time, and logs
// every call.
template <class T>
struct Script {
  // Must hold at least one answer at every call, since front() on an empty deque is undefined.
  // Adding to a default queue leaves the default as the first answer, so assign a new queue to
  // replace it.
  std::deque<Result<T>> answers;
  Millis delay{0};
  int calls = 0;

  QCoro::Task<Result<T>> answer(Scheduler& scheduler) {
    ++calls;
    // Taken before the sleep, so overlapping calls get their answers in call order. With {A, B}
    // the first call gets A and every later one B.
    Result<T> a = answers.front();
    if (answers.size() > 1) answers.pop_front();
    // A zero delay skips the sleep, so no timer has to be advanced before the answer arrives.
    if (delay.count() > 0) co_await scheduler.sleep(delay);
    co_return a;
  }
};

inline AppError apiError(const char* code) { return AppError(QString::fromLatin1(code), QStringLiteral("mensaje")); }

class FakeSubscriptionRepository final : public SubscriptionRepository {
 public:
  explicit FakeSubscriptionRepository(Scheduler& scheduler) : scheduler_(scheduler) {}
  QCoro::Task<Result<SubscriptionDto>> getCurrent() override { return current.answer(scheduler_); }
  QCoro::Task<Result<QVector<PlanDto>>> getPlans() override { return plans.answer(scheduler_); }
  QCoro::Task<Result<CheckoutResponse>> checkout(QString planId, QString cycle) override {
    // Logged before the answer is chosen, so failing calls appear too. switchToFree writes to the
    // same list, which keeps the order between the two visible.
    log << "checkout " + planId + " " + cycle;
    return checkoutScript.answer(scheduler_);
  }
  QCoro::Task<Result<SwitchToFreeResult>> switchToFree() override {
    log << QStringLiteral("switchToFree");
    return switchScript.answer(scheduler_);
  }

  // Having no subscription is an error by default, not an empty success; the other three scripts
  // succeed with empty values.
  Script<SubscriptionDto> current{{AppError(QStringLiteral("NO_ACTIVE_SUBSCRIPTION"), {})}};
  Script<QVector<PlanDto>> plans{{Success{QVector<PlanDto>{}}}};
  Script<CheckoutResponse> checkoutScript{{Success{CheckoutResponse{}}}};
  Script<SwitchToFreeResult> switchScript{{Success{SwitchToFreeResult{}}}};
  QStringList log;

 private:
  Scheduler& scheduler_;
};

class FakeWalletRepository final : public WalletRepository {
 public:
  explicit FakeWalletRepository(Scheduler& scheduler) : scheduler_(scheduler) {}
  QCoro::Task<Result<WalletDto>> getWallet() override { return wallet.answer(scheduler_); }
  Script<WalletDto> wallet{{Success{WalletDto{}}}};

 private:
  Scheduler& scheduler_;
};

class FakeVoucherRepository final : public VoucherRepository {
 public:
  explicit FakeVoucherRepository(Scheduler& scheduler) : scheduler_(scheduler) {}
  QCoro::Task<Result<RedeemResponse>> redeem(QString code) override {
    // Keeps the code exactly as the caller passed it, so a test can see any clean-up done before
    // the call.
    codes << code;
    return script.answer(scheduler_);
  }
  Script<RedeemResponse> script{{Success{RedeemResponse{true, QStringLiteral("Recarga 36 GB"), 30,
                                                        QStringLiteral("2025-07-01")}}}};
  QStringList codes;

 private:
  Scheduler& scheduler_;
};

// Snack bars and opened links as a test reads them.
struct AccountRecorder {
  std::vector<std::pair<QString, SnackBarController::Kind>> snacks;
  QStringList opened;
  std::function<void(const QString&, SnackBarController::Kind)> snackSink() {
    // The callback captures this recorder's address, so the recorder must stay in place and
    // outlive whoever holds the callback. The same goes for opener().
    return [this](const QString& text, SnackBarController::Kind kind) { snacks.emplace_back(text, kind); };
  }
  std::function<bool(const QString&)> opener() {
    return [this](const QString& url) {
      opened << url;
      // Every link is reported as opened.
      return true;
    };
  }
};

// A plan with the given slug and price, everything else plain.
inline PlanDto testPlan(QString slug, double price = 4.99) {
  PlanDto p;
  p.id = QStringLiteral("plan_") + slug;
  p.name = slug;
  // The move comes last among the uses of `slug`; any earlier, the id and name would be built from
  // a moved-from string.
  p.slug = std::move(slug);
  p.priceMonthly = price;
  p.maxDevices = 3;
  return p;
}

inline SubscriptionDto testSubscription(QString status = QStringLiteral("active")) {
  SubscriptionDto s;
  s.id = QStringLiteral("sub_1");
  s.plan = testPlan(QStringLiteral("recarga-12"));
  // Replaces the name testPlan copied from the slug, so name and slug differ.
  s.plan.name = QStringLiteral("Recarga 12 GB");
  s.status = std::move(status);
  s.billingCycle = QStringLiteral("monthly");
  s.currentPeriodStart = QStringLiteral("2025-06-01T00:00:00Z");
  // Noon UTC is still 1 July in zones from UTC-12 to UTC+11, so a local date rarely shifts.
  s.currentPeriodEnd = QStringLiteral("2025-07-01T12:00:00Z");
  return s;
}

}  // namespace tarnek::testing
