/*
 * Runs the scripted connects and the disconnect that can interrupt them. A connect takes its
 * behaviour and an attempt number, may wait, and then reports its result only if its number is
 * still the current one.
 */
#include "support/fake_tunnel_engine.h"

namespace tarnek::testing {

QCoro::Task<Result<void>> FakeTunnelEngine::connect(TunnelConfig config) {
  // A copy of the shared flag lives in the coroutine, so it can still be read after a wait during
  // which the engine was destroyed. No member may be touched before that check.
  const auto alive = alive_;
  log(QStringLiteral("connect"));
  configs.push_back(config);
  const Behaviour b = script.empty() ? byDefault : script.front();
  if (!script.empty()) script.pop_front();
  const std::uint64_t attempt = ++attempt_;
  setStatus(TunnelStatus::connecting);
  if (b.kind == Behaviour::Kind::hang || b.delay.count() > 0) {
    auto wait = std::make_shared<Wait>();
    if (b.kind != Behaviour::Kind::hang) wait->timer = scheduler_.singleShot(b.delay, [wait] { wait->finish(); });
    waits_.push_back(wait);
    WaitAwaiter awaiter{wait};
    co_await awaiter;
    if (!*alive) co_return fail(QStringLiteral("TUNNEL_CANCELLED"), QStringLiteral("engine gone"));
    std::erase(waits_, wait);
  }
  if (attempt != attempt_) co_return fail(QStringLiteral("TUNNEL_CANCELLED"), QStringLiteral("superseded"));
  if (b.kind == Behaviour::Kind::succeed) {
    setStatus(TunnelStatus::connected);
    co_return Success{};
  }
  setStatus(TunnelStatus::failed);
  co_return fail(b.errorCode, QStringLiteral("scripted failure"));
}

QCoro::Task<void> FakeTunnelEngine::disconnect() {
  log(QStringLiteral("disconnect"));
  // The number must change before the waits are finished, since finish() resumes each connect
  // right here. It then sees that it was superseded and returns TUNNEL_CANCELLED without setting a
  // status.
  ++attempt_;
  // Moved out because a resumed connect erases its own wait from `waits_`, which would break a
  // loop over that list.
  auto pending = std::move(waits_);
  waits_.clear();
  for (auto& w : pending) w->finish();
  if (status_ != TunnelStatus::disconnected) {
    setStatus(TunnelStatus::disconnecting);
    setStatus(TunnelStatus::disconnected);
  }
  co_return;
}

int FakeTunnelEngine::count(const QString& prefix) const {
  int n = 0;
  for (const auto& c : calls) n += c.startsWith(prefix + QLatin1Char('@')) ? 1 : 0;
  return n;
}

}  // namespace tarnek::testing
