#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "core/async/broadcast.h"
#include "core/storage/key_value_box.h"

namespace tarnek {

// A state holder with a persist action: setting the state tells the watchers first, then hands
// the new value to the action.
template <class T>
class ControladorPersistente {
 public:
  using Persist = std::function<void(const T&)>;

  ControladorPersistente(T initial, Persist persist) : state_(std::move(initial)), persist_(std::move(persist)) {}

  const T& state() const { return state_; }
  void setState(T value) {
    state_ = std::move(value);
    changes.publish(state_);
    if (persist_) persist_(state_);
  }

  Broadcast<T> changes;

 private:
  T state_;
  Persist persist_;
};

// The auto-connect switch's stored flag, "autoConnect" in the settings box: on exactly when the
// box holds "true" (a missing key, a box that is not open or any other text reads off); every
// change writes "true" or "false". The flag is only stored and shown: nothing connects on it.
std::unique_ptr<ControladorPersistente<bool>> autoConnectProvider(KeyValueBox& settings);

}  // namespace tarnek
