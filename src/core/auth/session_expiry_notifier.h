#pragma once

#include <functional>
#include <variant>

#include "core/async/broadcast.h"

namespace tarnek {

// The session-expired event: raised by the REST client when the service rejects the refresh
// token that is still the stored one. Carries no state. Listeners run synchronously inside
// notify(); one that starts work goes through the event loop.
class SessionExpiryNotifier {
 public:
  [[nodiscard]] Subscription addListener(std::function<void()> listener) {
    return events_.subscribe([l = std::move(listener)](const std::monostate&) { l(); });
  }
  void notify() { events_.publish(std::monostate{}); }

 private:
  Broadcast<std::monostate> events_;
};

}  // namespace tarnek
