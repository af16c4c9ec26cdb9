#pragma once

#include "core/async/broadcast.h"

namespace tarnek {

// Lifecycle of the window as screens see it.
enum class AppLifecycleState {
  Resumed,   // shown, and the application has the focus
  Inactive,  // shown without the focus
  Hidden,    // not drawn but not paused (unused on the desktop)
  Paused,    // hidden or minimised
  Detached   // no window (unused on the desktop)
};

// The window's lifecycle changes, published by the window watcher; lives for the whole run.
class AppLifecycle {
 public:
  AppLifecycleState current() const { return current_; }
  // Records and publishes a change; a repeat of the current state publishes nothing.
  void report(AppLifecycleState state) {
    if (state == current_) return;
    current_ = state;
    changes.publish(state);
  }
  Broadcast<AppLifecycleState> changes;

 private:
  AppLifecycleState current_ = AppLifecycleState::Resumed;
};

}  // namespace tarnek
