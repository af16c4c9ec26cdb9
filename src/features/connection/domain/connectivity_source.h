#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "core/async/broadcast.h"

namespace tarnek {

// What the machine is connected through; `none` means no network at all.
enum class ConnectivityKind { none, wifi, ethernet, mobile, bluetooth, other };

// The machine's list of connectivity kinds, published on every change.
class ConnectivitySource {
 public:
  virtual ~ConnectivitySource() = default;
  virtual Broadcast<QList<ConnectivityKind>>& changes() = 0;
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

// QNetworkInformation's reachability and transport medium as connectivity kinds. Without a
// backend on this platform nothing is ever published.
class QtConnectivitySource final : public QObject, public ConnectivitySource {
  Q_OBJECT
 public:
  explicit QtConnectivitySource(QObject* parent = nullptr);
  Broadcast<QList<ConnectivityKind>>& changes() override { return changes_; }

 private:
  void report();
  Broadcast<QList<ConnectivityKind>> changes_;
};

}  // namespace tarnek
