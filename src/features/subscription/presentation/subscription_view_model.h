#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/async/broadcast.h"
#include "core/platform/app_lifecycle.h"
#include "features/subscription/presentation/subscription_providers.h"

namespace tarnek {

// What the account page works with; the account runtime provides it.
struct SubscriptionDeps {
  SubscriptionValue* subscription = nullptr;
  // The window's lifecycle; a resume fetches the subscription again. None: no resume handling.
  Broadcast<AppLifecycleState>* lifecycle = nullptr;
  // The signed-in user's e-mail and role; empty texts when nobody is signed in.
  std::function<QString()> email;
  std::function<QString()> role;
  // AuthNotifier::logout, waited for.
  std::function<QCoro::Task<void>()> logout;
  // UrlLauncher::openExternalUrlIfSafe.
  std::function<bool(const QString& url)> openUrl;
  // The web site's address and its host name.
  QString siteUrl;
  QString siteDomain;
};

// The account page: who is signed in, the subscription card (or the invitation to redeem), the
// three shortcuts and sign-out.
class SubscriptionViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY changed)
  Q_PROPERTY(QString logoutLabel READ logoutLabel NOTIFY changed)
  Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY changed)
  Q_PROPERTY(QString email READ email NOTIFY changed)
  Q_PROPERTY(QString roleText READ roleText NOTIFY changed)
  Q_PROPERTY(QString state READ state NOTIFY changed)  // loading, none, subscription, error
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  Q_PROPERTY(QVariantMap error READ error NOTIFY changed)
  Q_PROPERTY(QString planTitle READ planTitle NOTIFY changed)
  Q_PROPERTY(bool active READ active NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)
  // [{label, value}]: devices, speed, data, expiry.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QString noSubscriptionTitle READ noSubscriptionTitle NOTIFY changed)
  Q_PROPERTY(QString noSubscriptionText READ noSubscriptionText NOTIFY changed)
  Q_PROPERTY(QString redeemLabel READ redeemLabel NOTIFY changed)
  // Empty when the page may not point to the web store.
  Q_PROPERTY(QString buyLabel READ buyLabel NOTIFY changed)
  // [{title, icon, location}]
  Q_PROPERTY(QVariantList menu READ menu NOTIFY changed)

 public:
  explicit SubscriptionViewModel(QObject* parent = nullptr);
  ~SubscriptionViewModel() override;

  static void setDependencies(std::function<SubscriptionDeps()> make);
  void attach(SubscriptionDeps deps);

  QString title() const;
  QString retryLabel() const;
  QString logoutLabel() const;
  QString avatarLetter() const;
  QString email() const;
  QString roleText() const;
  QString state() const;
  bool refreshing() const { return refreshing_; }
  QVariantMap error() const;
  QString planTitle() const;
  bool active() const;
  QString statusText() const;
  QString statusColor() const;
  QVariantList rows() const;
  QString noSubscriptionTitle() const;
  QString noSubscriptionText() const;
  QString redeemLabel() const;
  QString buyLabel() const;
  QVariantList menu() const;

  // Refresh button and the error view's retry.
  Q_INVOKABLE void refresh();
  // Pull-to-refresh: `refreshing` stays true until the new value has arrived.
  Q_INVOKABLE void pullToRefresh();
  // "Buy GB at …": the web site's pricing page in the browser.
  Q_INVOKABLE void openPricing();
  // After the user confirmed: sign out, then go to the sign-in page if still shown.
  Q_INVOKABLE void logout();

 signals:
  void changed();
  void navigationRequested(const QString& location);

 private:
  void onLifecycle(AppLifecycleState state);
  static QCoro::Task<void> logoutFlow(std::function<QCoro::Task<void>()> logout, QPointer<SubscriptionViewModel> self);

  SubscriptionDeps deps_;
  std::optional<SubscriptionDto> current_;
  bool refreshing_ = false;
  Subscription watch_;
  Subscription lifecycleWatch_;
};

}  // namespace tarnek
