#pragma once

#include <QList>
#include <optional>

#include "core/async/broadcast.h"
#include "core/platform/network_status.h"

namespace tarnek {

// What the machine is connected through; `none` means no network at all.
enum class ConnectivityKind { none, wifi, ethernet, mobile, bluetooth, other };

// The machine's list of connectivity kinds, published on every change. A source may follow the
// machine only from start() on: nothing is published before.
class ConnectivitySource {
 public:
  virtual ~ConnectivitySource() = default;
  virtual Broadcast<QList<ConnectivityKind>>& changes() = 0;
  // Begins following the machine; later calls do nothing.
  virtual void start() {}
};

// Passes on a source's lists with consecutive equal lists dropped.
class DistinctConnectivity {
 public:
  using Handler = std::function<void(const QList<ConnectivityKind>&)>;
  DistinctConnectivity(ConnectivitySource& source, Handler handler);

 private:
  Handler handler_;
  std::optional<QList<ConnectivityKind>> last_;
  Subscription subscription_;
};

// The platform's network status as connectivity kinds, from start() on: one list of one kind
// for each change of the reading. Nothing of the platform is loaded or opened before start().
class NetworkConnectivitySource final : public ConnectivitySource {
 public:
  explicit NetworkConnectivitySource(NetworkStatus& status = NetworkStatus::system());
  Broadcast<QList<ConnectivityKind>>& changes() override { return changes_; }
  void start() override;

  // The kind a reading stands for.
  static ConnectivityKind kindOf(const NetworkReading& reading);

 private:
  NetworkStatus& status_;
  Broadcast<QList<ConnectivityKind>> changes_;
  Subscription subscription_;
  bool started_ = false;
};

}  // namespace tarnek
