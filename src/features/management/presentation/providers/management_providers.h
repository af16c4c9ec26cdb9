#pragma once

#include <QMap>
#include <QString>
#include <memory>

#include "core/async/async_value.h"
#include "core/async/broadcast.h"
#include "features/management/domain/management_repository.h"

namespace tarnek {

using ManagementOverviewValue = AsyncValue<ManagementOverviewDto>;
using ClientDetailValue = AsyncValue<ManagedClientDto>;

// A text the screens read and set, back to "" when its last watcher goes.
class WatchedText {
 public:
  const QString& value() const { return value_; }
  void set(const QString& value);
  [[nodiscard]] Subscription watch(std::function<void(const QString&)> onChange);

 private:
  QString value_;
  Broadcast<QString> changes_;
  std::shared_ptr<int> watchers_ = std::make_shared<int>(0);
};

// The management screens' data: the overview (fetched on first watch, discarded with its last
// watcher), one detail per client id (kept for the session once created) and the search text.
// A failed fetch is the value's error; nothing retries on its own.
class ManagementProviders {
 public:
  explicit ManagementProviders(ManagementRepository& repository);
  ~ManagementProviders();
  ManagementProviders(const ManagementProviders&) = delete;
  ManagementProviders& operator=(const ManagementProviders&) = delete;

  ManagementOverviewValue& overview() { return *overview_; }
  // The member for `id`, created on first use.
  ClientDetailValue& clientDetail(const QString& id);
  WatchedText& search() { return search_; }

  void invalidateOverview() { overview_->refresh(); }
  // Fetches the member again when it exists.
  void invalidateClientDetail(const QString& id);
  // Sign-out or a new role: every cached detail is dropped.
  void resetSession();

  ManagementRepository& repository() { return repository_; }

 private:
  struct Member {
    std::unique_ptr<ClientDetailValue> value;
    Subscription keepAlive;
  };

  ManagementRepository& repository_;
  std::unique_ptr<ManagementOverviewValue> overview_;
  std::map<QString, Member> details_;
  WatchedText search_;
};

}  // namespace tarnek
