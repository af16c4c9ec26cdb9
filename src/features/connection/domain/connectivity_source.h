#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "core/async/broadcast.h"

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

// QNetworkInformation's reachability and transport medium as connectivity kinds, from start() on.
// The backend is loaded there, not when the source is made: Qt loads every backend plug-in to
// pick one (on Linux with glib and a D-Bus thread), which the first window does not need. A
// backend already loaded elsewhere is followed as it is. Without a backend on this platform
// nothing is ever published.
class QtConnectivitySource final : public QObject, public ConnectivitySource {
  Q_OBJECT
 public:
  explicit QtConnectivitySource(QObject* parent = nullptr);
  Broadcast<QList<ConnectivityKind>>& changes() override { return changes_; }
  void start() override;

 private:
  void report();
  Broadcast<QList<ConnectivityKind>> changes_;
  bool started_ = false;
};

}  // namespace tarnek
