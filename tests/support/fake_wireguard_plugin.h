/*
 * Replaces the WireGuard plug-in and its host tools with scripted versions, so the engine above
 * them can be tested without a driver or service. The plug-in's start and stop push stage names
 * through report(), which updates the current stage and notifies subscribers, while the returned
 * result is scripted separately. The host tools log most requests as short texts and answer with
 * preset paths and counters. Queued answers are used before the standing ones in both fakes.
 */
#pragma once

#include <deque>
#include <stdexcept>
#include <vector>

#include "core/async/scheduler.h"
#include "core/tunnel/engines/wireguard_tunnel_plugin.h"
#include "core/tunnel/tunnel_types.h"

namespace tarnek::testing {

// Scriptable WireGuard plug-in: records calls; start emits `stagesOnStart` inside the call
// (after `startDelay`), stop emits `stagesOnStop`; `stage()` answers `currentStage`.
class FakeWireGuardPlugin final : public WireGuardTunnelPlugin {
 public:
  explicit FakeWireGuardPlugin(Scheduler& scheduler) : scheduler_(scheduler) {}

  QCoro::Task<Result<void>> initialize(QString description, QString service) override {
    calls.push_back(QStringLiteral("initialize ") + description + u' ' + service);
    Result<void> copy = initResult;
    // A copy is returned so that the scripted result stays intact for later calls.
    co_return copy;
  }
  QCoro::Task<Result<void>> start(StartRequest request) override {
    calls.push_back(QStringLiteral("start ") + request.serverAddress);
    lastStart = request;
    // The delay comes before both the throw and the stage reports. With delay 0 the whole start
    // runs without suspending, so subscribers hear "connected" before the caller has the result.
    if (startDelay.count() > 0) co_await scheduler_.sleep(startDelay);
    if (throwOnStart) throw std::runtime_error(throwOnStart->toStdString());
    // Stages are reported whatever `startResult` holds. To script a failed start that never
    // connects, a test must change `stagesOnStart` as well as the result.
    for (const auto& s : stagesOnStart) report(s);
    Result<void> copy = startResult;
    co_return copy;
  }
  QCoro::Task<Result<void>> stop() override {
    calls.push_back(QStringLiteral("stop"));
    // A throwing stop reports no stages, so `currentStage` keeps its earlier value.
    if (throwOnStop) throw std::runtime_error("stop failed");
    for (const auto& s : stagesOnStop) report(s);
    co_return Success{};
  }
  QCoro::Task<Result<QString>> stage() override {
    // Queued answers serve this query only: they neither change `currentStage` nor reach
    // subscribers, which lets a test make the polled stage differ from the reported one. Stage
    // queries are not logged in `calls`.
    if (!stageAnswers.empty()) {
      auto next = stageAnswers.front();
      stageAnswers.pop_front();
      if (next.isEmpty()) co_return fail(QStringLiteral("PLUGIN"), QStringLiteral("stage query failed"));
      co_return Success{next};
    }
    co_return Success{currentStage};
  }
  QCoro::Task<Result<bool>> requestPermission() override {
    calls.push_back(QStringLiteral("requestPermission"));
    if (throwOnPermission) throw std::runtime_error("no consent");
    co_return Success{true};
  }
  Broadcast<QString>& stageReports() override { return reports; }

  void report(const QString& stage) {
    // Set before publishing, so a subscriber that asks for the stage at once gets the new one.
    currentStage = stage;
    reports.publish(stage);
  }
  int count(const QString& prefix) const {
    int n = 0;
    // A plain prefix match, since entries carry arguments after the name: "start" counts "start "
    // followed by any server address.
    for (const auto& c : calls) n += c.startsWith(prefix) ? 1 : 0;
    return n;
  }

  Broadcast<QString> reports;
  std::vector<QString> calls;
  // Empty until the first start, then the latest request, kept even if that start throws.
  std::optional<StartRequest> lastStart;
  std::vector<QString> stagesOnStart{QStringLiteral("connecting"), QStringLiteral("connected")};
  std::vector<QString> stagesOnStop{QStringLiteral("disconnected")};
  Result<void> initResult = Success{};
  Result<void> startResult = Success{};
  std::optional<QString> throwOnStart;
  bool throwOnStop = false;
  bool throwOnPermission = false;
  Millis startDelay{0};
  QString currentStage = QStringLiteral("disconnected");
  std::deque<QString> stageAnswers;  // "" = the query fails

 private:
  Scheduler& scheduler_;
};

// Host tools answering from a script; records what the engine asked.
class FakeWireGuardHostTools final : public WireGuardHostTools {
 public:
  QCoro::Task<std::optional<QString>> activeConfigPath() override {
    calls.push_back(QStringLiteral("activeConfigPath"));
    std::optional<QString> copy = configPath;  // never move the scripted answer
    co_return copy;
  }
  QCoro::Task<void> hardenConfig(QString path) override {
    calls.push_back(QStringLiteral("harden ") + path);
    co_return;
  }
  QCoro::Task<std::optional<QStringList>> readAdapterCounters() override {
    calls.push_back(QStringLiteral("read"));
    ++reads;
    // Each queued entry serves one read, and an entry without a value stands for a read that found
    // no counters. When the queue runs out, `counters` answers again and again.
    if (!counterQueue.empty()) {
      auto next = counterQueue.front();
      counterQueue.pop_front();
      co_return next;
    }
    std::optional<QStringList> copy = counters;
    co_return copy;
  }
  // Counted only, with no entry in `calls`, so it does not show up when a test compares the call
  // order.
  void forgetAdapter() override { ++forgets; }
  QCoro::Task<void> cleanLeftoverConfigs(std::optional<QString> keep) override {
    calls.push_back(QStringLiteral("clean ") + keep.value_or(QStringLiteral("<none>")));
    co_return;
  }
  QCoro::Task<void> purgeStaleService() override {
    calls.push_back(QStringLiteral("purge"));
    co_return;
  }

  std::vector<QString> calls;
  std::optional<QString> configPath = QStringLiteral("C:\\ProgramData\\TarnekVPN\\wg_1.conf");
  // Counters are given as text, so the code under test has to parse them. They stay the same
  // between reads unless the queue or this field is changed, which looks like an idle tunnel.
  std::optional<QStringList> counters = QStringList{QStringLiteral("100"), QStringLiteral("50")};
  std::deque<std::optional<QStringList>> counterQueue;
  int reads = 0;
  int forgets = 0;
};

// A well-formed configuration for the WireGuard texts.
TunnelConfig sampleWireGuardConfig();

}  // namespace tarnek::testing
