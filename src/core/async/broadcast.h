#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarnek {

// Ends a subscription when destroyed (or on reset()).
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      reset();
      cancel_ = std::move(o.cancel_);
      o.cancel_ = nullptr;
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto c = std::move(cancel_)) {
      cancel_ = nullptr;
      c();
    }
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// A broadcast stream. publish() delivers synchronously to a copy of the subscriber list: a
// subscriber added during delivery sees the next event; one removed during delivery is skipped.
template <class T>
class Broadcast {
 public:
  using Handler = std::function<void(const T&)>;

  Broadcast() : state_(std::make_shared<State>()) {}
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;
  ~Broadcast() { close(); }

  // onDone runs when the stream is closed while the subscription is live.
  [[nodiscard]] Subscription subscribe(Handler handler, std::function<void()> onDone = {}) {
    auto entry = std::make_shared<Entry>();
    entry->handler = std::move(handler);
    entry->onDone = std::move(onDone);
    if (state_->closed) {
      if (entry->onDone) entry->onDone();
      return {};
    }
    state_->entries.push_back(entry);
    std::weak_ptr<State> weak = state_;
    std::weak_ptr<Entry> weakEntry = entry;
    return Subscription([weak, weakEntry] {
      auto entry = weakEntry.lock();
      if (entry) entry->live = false;
      if (auto state = weak.lock()) {
        std::erase_if(state->entries, [&](const auto& e) { return e == entry || !e->live; });
      }
    });
  }

  void publish(const T& value) {
    if (state_->closed) return;
    auto keep = state_;
    const auto copy = state_->entries;
    for (const auto& entry : copy) {
      if (entry->live && !keep->closed) entry->handler(value);
    }
  }

  // Ends the stream: every live subscriber's onDone runs once; later publishes do nothing.
  void close() {
    if (!state_ || state_->closed) return;
    state_->closed = true;
    auto copy = std::move(state_->entries);
    state_->entries.clear();
    for (const auto& entry : copy) {
      if (entry->live) {
        entry->live = false;
        if (entry->onDone) entry->onDone();
      }
    }
  }

  bool isClosed() const { return state_->closed; }
  std::size_t subscriberCount() const { return state_->entries.size(); }

 private:
  struct Entry {
    Handler handler;
    std::function<void()> onDone;
    bool live = true;
  };
  struct State {
    std::vector<std::shared_ptr<Entry>> entries;
    bool closed = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tarnek
