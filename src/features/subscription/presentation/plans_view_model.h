#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "core/async/broadcast.h"
#include "core/l10n/generated/app_localizations.h"
#include "features/subscription/presentation/subscription_providers.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the plans page works with; the account runtime provides it.
struct PlansDeps {
  PlansValue* plans = nullptr;
  // SubscriptionRepository::checkout and ::switchToFree.
  std::function<QCoro::Task<Result<CheckoutResponse>>(QString planId, QString billingCycle)> checkout;
  std::function<QCoro::Task<Result<SwitchToFreeResult>>()> switchToFree;
  // Fetches the subscription again (after a switch to the free plan).
  std::function<void()> refreshSubscription;
  // UrlLauncher::openExternalUrlIfSafe.
  std::function<bool(const QString& url)> openUrl;
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;
};

// Plan rules and texts.
struct PlanRules {
  static bool isPopular(const PlanDto& plan) { return plan.slug == QLatin1String("recarga-36"); }
  static bool isFreePlan(const PlanDto& plan) { return plan.slug == QLatin1String("free") || plan.priceMonthly <= 0; }
  // The card's check-marked lines.
  static QStringList featureLines(const PlanDto& plan, const AppLocalizations& l10n);
  // The snack bar after a failed checkout.
  static QString checkoutErrorText(const AppError& error, const AppLocalizations& l10n);
  // The snack bar after a successful switch to the free plan.
  static QString switchedText(const SwitchToFreeResult& result, const AppLocalizations& l10n);
};

// The plans page: one card per plan, card checkout on the web, or a switch to the free plan.
class PlansViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString state READ state NOTIFY changed)  // loading, error, list
  Q_PROPERTY(QVariantMap error READ error NOTIFY changed)
  // [{id, name, popular, priceText, lines: [text], selectLabel, accessibleName}]
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)

 public:
  explicit PlansViewModel(QObject* parent = nullptr);
  ~PlansViewModel() override;

  static void setDependencies(std::function<PlansDeps()> make);
  void attach(PlansDeps deps);

  QString title() const;
  QString state() const;
  QVariantMap error() const;
  QVariantList cards() const;

  Q_INVOKABLE void refresh();
  // Select on a card. While a checkout or switch of this page runs, a press starts nothing.
  Q_INVOKABLE void select(const QString& planId);
  bool busy() const { return busy_; }

 signals:
  void changed();

 private:
  static QCoro::Task<void> checkoutFlow(PlansDeps deps, QString planId, QPointer<PlansViewModel> self);
  static QCoro::Task<void> switchFlow(PlansDeps deps, QPointer<PlansViewModel> self);
  void snack(const QString& text, SnackBarController::Kind kind);

  PlansDeps deps_;
  bool busy_ = false;
  Subscription watch_;
};

}  // namespace tarnek
