#pragma once

#include <QString>
#include <optional>

#include "core/async/broadcast.h"
#include "features/connection/domain/connection_state.h"

namespace tarnek {

// An in-memory value the screens read and set; a set that changes it notifies the watchers.
template <class T>
class Settable {
 public:
  explicit Settable(T initial = {}) : value_(std::move(initial)) {}
  const T& value() const { return value_; }
  void set(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    changes.publish(value_);
  }
  Broadcast<T> changes;

 private:
  T value_;
};

// Reduces statuses to the settled ones: true for connected, false for disconnected, each only
// when it differs from the last one given.
class SettledConnectionFilter {
 public:
  std::optional<bool> feed(TunnelStatus status);
  std::optional<bool> last() const { return last_; }

 private:
  std::optional<bool> last_;
};

// The connection state and selections the screens watch; lives for the whole run.
class ConnectionProviders {
 public:
  // `initial` is the state shown until the stream publishes (the manager's current one).
  explicit ConnectionProviders(Broadcast<ConnectionState>& stateStream,
                               ConnectionState initial = ConnectionState::initial());
  ConnectionProviders(const ConnectionProviders&) = delete;
  ConnectionProviders& operator=(const ConnectionProviders&) = delete;

  const ConnectionState& currentState() const { return current_; }
  TunnelStatus tunnelStatus() const { return current_.status; }
  bool isConnected() const { return current_.status == TunnelStatus::connected; }
  std::optional<VpnProtocol> activeProtocol() const { return current_.protocol; }

  // Every new state, after currentState() took it.
  Broadcast<ConnectionState> states;
  // Settled connection: true connected, false disconnected, repeats dropped.
  Broadcast<bool> settled;
  // The last value `settled` published; absent before the tunnel first settled.
  std::optional<bool> lastSettled() const { return filter_.last(); }

  Settable<std::optional<QString>> selectedCountry;
  Settable<std::optional<QString>> selectedServerId;
  Settable<bool> showTransportDetails{true};
  Settable<bool> autoUpgradeTransport{true};

 private:
  ConnectionState current_;
  SettledConnectionFilter filter_;
  Subscription subscription_;
};

}  // namespace tarnek
