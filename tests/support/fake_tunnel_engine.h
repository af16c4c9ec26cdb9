/*
 * Simulates a tunnel engine whose connects can be delayed, failed or left hanging under a test's
 * control. A pending connect is parked on a Wait, which either its timer or a disconnect finishes,
 * whichever comes first. Status changes go through setStatus(), which keeps the current value, the
 * history and the published stream in step. An attempt counter and a shared life flag tell a
 * resumed connect whether its result still matters.
 */
#pragma once

#include <QStringList>
#include <coroutine>
#include <deque>
#include <memory>
#include <vector>

#include "core/async/scheduler.h"
#include "core/tunnel/tunnel_engine.h"

namespace tarnek::testing {

// Scriptable engine on virtual time. Each connect takes the next scripted behaviour (or the
// default one): succeed or fail after a delay, or hang until a disconnect. A disconnect
// supersedes a running connect at once, which then answers quietly. Calls are logged with the
// virtual time in milliseconds: "connect@12000", "disconnect@12000".
class FakeTunnelEngine final : public TunnelEngine {
 public:
  struct Behaviour {
    // A hang ignores the delay and gets no timer, so it stays pending until a disconnect. A
    // success or failure with delay 0 completes without suspending.
    enum class Kind { succeed, fail, hang } kind = Kind::succeed;
    Millis delay{0};
    QString errorCode = QStringLiteral("TUNNEL_CONNECT_FAILED");
    static Behaviour succeed(Millis d = Millis(0)) { return {Kind::succeed, d}; }
    static Behaviour fail(QString code = QStringLiteral("TUNNEL_CONNECT_FAILED"), Millis d = Millis(0)) {
      return {Kind::fail, d, std::move(code)};
    }
    static Behaviour hang() { return {Kind::hang, Millis(0)}; }
  };

  explicit FakeTunnelEngine(Scheduler& scheduler, QString name = QStringLiteral("engine"))
      : scheduler_(scheduler), name_(std::move(name)) {}
  // Pending connects are not resumed here. If a timer fires later, the connect finds the flag
  // false and ends with TUNNEL_CANCELLED instead of using the dead engine.
  ~FakeTunnelEngine() override { *alive_ = false; }

  Broadcast<TunnelStatus>& statusStream() override { return statusStream_; }
  Broadcast<ByteStats>& statsStream() override { return statsStream_; }
  TunnelStatus currentStatus() const override { return status_; }

  QCoro::Task<Result<void>> connect(TunnelConfig config) override;
  QCoro::Task<void> disconnect() override;
  QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) override {
    log("setProtocol:" + vpnProtocolName(protocol));
    co_return Success{};
  }
  QCoro::Task<void> ensurePermission() override {
    log(QStringLiteral("ensurePermission"));
    co_return;
  }
  void dispose() override {
    statusStream_.close();
    statsStream_.close();
  }

  // The tunnel goes away by itself.
  void drop(TunnelStatus status = TunnelStatus::failed) { setStatus(status); }
  void emitStats(std::int64_t in, std::int64_t out) {
    statsStream_.publish(ByteStats{in, out, Millis(0)});
  }
  int count(const QString& prefix) const;

  // Used up from the front, one per connect; once it is empty, `byDefault` answers.
  std::deque<Behaviour> script;
  Behaviour byDefault = Behaviour::succeed();
  QStringList calls;
  std::vector<TunnelConfig> configs;
  // Holds each status set, in order, repeats included. A plain successful connect adds connecting,
  // then connected.
  std::vector<TunnelStatus> statuses;
  const QString& name() const { return name_; }

 private:
  // The meeting point of one suspended connect and whatever ends its wait. It is shared between
  // the engine's list, the awaiter and the timer callback, so it survives being removed from the
  // list while it is in use.
  struct Wait {
    bool done = false;
    std::coroutine_handle<> waiter;
    TimerHandle timer;
    void finish() {
      // The timer and a disconnect may both get here, and only the first has an effect.
      if (done) return;
      done = true;
      timer.cancel();
      // The handle is cleared before resuming, because the coroutine may run to its end inside
      // resume() and must not be resumed through a stale handle.
      if (auto h = std::exchange(waiter, nullptr)) h.resume();
    }
  };
  struct WaitAwaiter {
    std::shared_ptr<Wait> w;
    // If the wait was finished before anyone awaited it, the coroutine goes straight on;
    // suspending then would leave nobody to wake it.
    bool await_ready() const noexcept { return w->done; }
    void await_suspend(std::coroutine_handle<> h) const { w->waiter = h; }
    void await_resume() const noexcept {}
  };
  void log(const QString& what) { calls << QStringLiteral("%1@%2").arg(what).arg(scheduler_.monotonic().count()); }
  void setStatus(TunnelStatus status) {
    // Stored and added to the history before publishing, so a subscriber reading currentStatus()
    // gets the status it is being told about.
    status_ = status;
    statuses.push_back(status);
    statusStream_.publish(status);
  }

  Scheduler& scheduler_;
  QString name_;
  Broadcast<TunnelStatus> statusStream_;
  Broadcast<ByteStats> statsStream_;
  TunnelStatus status_ = TunnelStatus::disconnected;
  // Raised by each connect and each disconnect. For example, connect takes 1, a disconnect makes
  // it 2, and the first connect resumes with 1 != 2 and gives up.
  std::uint64_t attempt_ = 0;
  std::vector<std::shared_ptr<Wait>> waits_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek::testing
