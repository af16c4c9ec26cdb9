#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/async/scheduler.h"
#include "core/network/api_client.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/clipboard.h"
#include "core/platform/file_picker.h"
#include "core/platform/url_launcher.h"
#include "features/devices/domain/device_repository.h"
#include "features/devices/presentation/devices_provider.h"
#include "features/manual_payment/data/manual_payment_repository_impl.h"
#include "features/subscription/data/subscription_repository_impl.h"
#include "features/subscription/presentation/subscription_providers.h"
#include "features/voucher/data/voucher_repository_impl.h"
#include "features/wallet/data/wallet_repository_impl.h"
#include "features/wallet/presentation/wallet_provider.h"

namespace tarnek {

class BandwidthUsageProvider;

// What the account runtime is built with; every object outlives it.
struct AccountUiSources {
  Scheduler* scheduler = nullptr;
  ApiClient* api = nullptr;
  // The tunnel's settled changes (ConnectionProviders::settled).
  Broadcast<bool>* settled = nullptr;
  AppLifecycle* lifecycle = nullptr;
  UrlLauncher* urls = nullptr;
  // The connection UI's usage provider (the data-usage page reads the same record).
  BandwidthUsageProvider* bandwidthUsage = nullptr;
  // The signed-in user's e-mail and role.
  std::function<QString()> email;
  std::function<QString()> role;
  // AuthNotifier::logout.
  std::function<QCoro::Task<void>()> logout;
  // The container's device repository (the device page lists and removes through it).
  DeviceRepository* devices = nullptr;
  // ConnectionProviders::lastSettled.
  std::function<std::optional<bool>()> lastSettled;
  // The proof's file dialog and the copy buttons' clipboard (manual payments).
  FilePicker* picker = nullptr;
  Clipboard* clipboard = nullptr;
};

// The account pages' repositories and providers over the container's objects, and the
// dependencies of their view models. Created once beside the connection UI.
class AccountUiRuntime {
 public:
  explicit AccountUiRuntime(AccountUiSources sources);
  AccountUiRuntime(const AccountUiRuntime&) = delete;
  AccountUiRuntime& operator=(const AccountUiRuntime&) = delete;

  // Points the account view models created from QML at this runtime.
  void install();

  SubscriptionRepository& subscriptions() { return subscriptions_; }
  SubscriptionValue& subscription() { return *subscription_; }
  PlansValue& plans() { return *plans_; }
  WalletProvider& wallet() { return wallet_; }
  VoucherRepository& vouchers() { return vouchers_; }
  ManualPaymentRepository& manualPayments() { return manualPayments_; }
  DevicesProvider& devices() { return *devices_; }

 private:
  AccountUiSources sources_;
  SubscriptionRepositoryImpl subscriptions_;
  WalletRepositoryImpl walletRepository_;
  VoucherRepositoryImpl vouchers_;
  ManualPaymentRepositoryImpl manualPayments_;
  std::unique_ptr<SubscriptionValue> subscription_;
  std::unique_ptr<PlansValue> plans_;
  WalletProvider wallet_;
  std::unique_ptr<DevicesProvider> devices_;
};

}  // namespace tarnek
