/*
 * Checks that an engine reports its status in the right order, answers connect truthfully,
 * survives a throwing transport on disconnect and closes its streams on dispose. The macro at the
 * end generates a fixture and its tests for one engine, and the fixture gets a fresh harness for
 * each test. A test first arranges what the transport will do, then starts the operation and
 * advances virtual time by settleTime() so that it can finish. Statuses are gathered by a
 * StatusRecorder, which has to be subscribed before the operation whose changes it should see.
 */
#pragma once

// Contract every TunnelEngine keeps, as a reusable test suite. An engine's test file defines a
// harness and instantiates the suite:
//
//   TARNEK_ENGINE_CONTRACT(WireGuardEngine, [] { return std::make_unique<MyHarness>(); })

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/async/manual_scheduler.h"
#include "core/tunnel/tunnel_engine.h"
#include "support/task_probe.h"

namespace tarnek::testing {

// What an engine's test file supplies: the engine, the clock it runs on, and ways to decide how
// its transport behaves. An arrange call must take effect on the engine already handed out,
// because tests may subscribe to it or connect it before arranging the next step.
class EngineContractHarness {
 public:
  // Virtual because the fixture owns the harness through a pointer to this base.
  virtual ~EngineContractHarness() = default;
  // Must return the same engine on every call within one test: a test subscribes to its streams
  // through one call, and connectToEnd() fetches it again through another. Only TearDown accepts
  // null.
  virtual std::shared_ptr<TunnelEngine> engine() = 0;
  // Must be the scheduler the engine itself waits on; otherwise advancing it would leave connect
  // and disconnect unfinished.
  virtual ManualScheduler& scheduler() = 0;
  // Asked for again at each connect, so the returned configuration may be moved from.
  virtual TunnelConfig config() = 0;
  // What the next connect meets: a transport that comes up, one that fails, one that throws.
  virtual void arrangeConnectSucceeds() = 0;
  // The failure test arranges this first and arrangeConnectThrows second on the same engine, so
  // the later arrangement has to replace the earlier one.
  virtual void arrangeConnectFails() = 0;
  virtual void arrangeConnectThrows() = 0;
  // The transport's stop throws (disconnect must still not fail).
  virtual void arrangeDisconnectThrows() = 0;
  // Virtual time long enough for any connect or disconnect of this engine to finish.
  virtual Millis settleTime() { return Millis(30'000); }
};

// Records every status of a stream, with the engine's currentStatus at each delivery.
struct StatusRecorder {
  // Declared before subscription, so the list and the flag exist before a delivery can reach them,
  // and the subscription is destroyed before they are.
  std::vector<TunnelStatus> statuses;
  bool closed = false;
  Subscription subscription;
  // Both callbacks hold this recorder's address, so it must stay where it was built. That is why
  // the late listener test constructs its recorder in place with emplace.
  explicit StatusRecorder(Broadcast<TunnelStatus>& stream)
      : subscription(stream.subscribe([this](const TunnelStatus& s) { statuses.push_back(s); },
                                      [this] { closed = true; })) {}
};

// Base of the generated fixtures. It owns the harness and holds the connect routine they share,
// while a derived class only says how to make the harness.
class EngineContractTest : public ::testing::Test {
 protected:
  using Factory = std::function<std::unique_ptr<EngineContractHarness>()>;

  // The harness is made here and not in a constructor, where the call to makeHarness() could not
  // reach the derived class. The first pair of parentheses fetches the factory and the second runs
  // it.
  void SetUp() override { harness = makeHarness()(); }
  void TearDown() override {
    // The dispose test has already disposed its engine by now, so an engine must accept a second
    // dispose.
    if (auto e = harness->engine()) e->dispose();
    // Moves the clock on so that work left over from dispose can run while the harness still
    // exists.
    harness->scheduler().advance(Millis(1));
  }
  virtual Factory makeHarness() = 0;

  // Runs connect to its end; also notes the status at the moment it answered.
  struct Outcome {
    // Stays empty if connect throws or has not finished, so callers assert that it has a value
    // before reading it.
    std::optional<Result<void>> result;
    TunnelStatus statusAtAnswer = TunnelStatus::disconnected;
  };
  // Starts connect, advances the clock by settleTime() and returns what was noted. The outcome is
  // shared with the coroutine, so a connect that is still suspended when this returns has
  // somewhere valid to write later.
  Outcome connectToEnd() {
    auto outcome = std::make_shared<Outcome>();
    auto engine = harness->engine();
    // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
    // coroutine's frame, while captures would die with this temporary lambda at the end of the
    // statement, before a suspended connect resumes.
    auto probe = observe([](std::shared_ptr<TunnelEngine> e, TunnelConfig c,
                            std::shared_ptr<Outcome> o) -> QCoro::Task<void> {
      auto r = co_await e->connect(std::move(c));
      // Read straight after connect answers, with no suspension between. Reading it after the
      // clock has advanced would show the status at the end of settleTime(), which could hide an
      // engine that answers before it reaches connected.
      o->statusAtAnswer = e->currentStatus();
      o->result = std::move(r);
    }(engine, harness->config(), outcome));
    harness->scheduler().advance(harness->settleTime());
    // These checks record a failure but do not stop the test, so the outcome is still returned.
    EXPECT_TRUE(probe->done) << "connect did not finish";
    EXPECT_FALSE(probe->error) << "connect threw";
    return *outcome;
  }

  std::unique_ptr<EngineContractHarness> harness;
};

}  // namespace tarnek::testing

// Suite names the fixture: WireGuardEngine gives WireGuardEngineContract. The factory is one macro
// argument, so a comma in it outside parentheses would split it. The failure test connects twice
// on one engine, so connect must work again after a failure. In the order test a missing status is
// found at end(), so an absent connecting fails the comparison. The late listener subscribes while
// connecting is being delivered and must not get that delivery: if the full recorder counts one
// connecting, the late one counts none, yet it still ends on connected.
#define TARNEK_ENGINE_CONTRACT(Suite, HarnessFactory)                                                    \
  class Suite##Contract : public ::tarnek::testing::EngineContractTest {                                 \
   protected:                                                                                            \
    Factory makeHarness() override { return HarnessFactory; }                                            \
  };                                                                                                     \
  TEST_F(Suite##Contract, StartsDisconnected) {                                                          \
    EXPECT_EQ(harness->engine()->currentStatus(), ::tarnek::TunnelStatus::disconnected);                 \
  }                                                                                                      \
  TEST_F(Suite##Contract, SuccessOnlyOnceConnectedAndConnectingComesFirst) {                             \
    harness->arrangeConnectSucceeds();                                                                   \
    ::tarnek::testing::StatusRecorder rec(harness->engine()->statusStream());                            \
    auto out = connectToEnd();                                                                           \
    ASSERT_TRUE(out.result.has_value());                                                                 \
    EXPECT_TRUE(out.result->isSuccess()) << out.result->error().toString().toStdString();                \
    EXPECT_EQ(out.statusAtAnswer, ::tarnek::TunnelStatus::connected);                                    \
    ASSERT_FALSE(rec.statuses.empty());                                                                  \
    auto firstConnecting = std::find(rec.statuses.begin(), rec.statuses.end(),                           \
                                     ::tarnek::TunnelStatus::connecting);                                \
    auto firstConnected = std::find(rec.statuses.begin(), rec.statuses.end(),                            \
                                    ::tarnek::TunnelStatus::connected);                                  \
    EXPECT_LT(firstConnecting, firstConnected) << "connecting is set before connected";                  \
  }                                                                                                      \
  TEST_F(Suite##Contract, FailedIsSetBeforeAFailure) {                                                   \
    for (auto arrange : {&::tarnek::testing::EngineContractHarness::arrangeConnectFails,                 \
                         &::tarnek::testing::EngineContractHarness::arrangeConnectThrows}) {             \
      ((*harness).*arrange)();                                                                           \
      ::tarnek::testing::StatusRecorder rec(harness->engine()->statusStream());                          \
      auto out = connectToEnd();                                                                         \
      ASSERT_TRUE(out.result.has_value());                                                               \
      ASSERT_TRUE(out.result->isFailure());                                                              \
      EXPECT_FALSE(out.result->error().code().isEmpty());                                                \
      EXPECT_EQ(out.statusAtAnswer, ::tarnek::TunnelStatus::failed);                                     \
      ASSERT_FALSE(rec.statuses.empty());                                                                \
      EXPECT_NE(std::find(rec.statuses.begin(), rec.statuses.end(), ::tarnek::TunnelStatus::connecting), \
                rec.statuses.end());                                                                     \
      EXPECT_EQ(rec.statuses.back(), ::tarnek::TunnelStatus::failed);                                    \
    }                                                                                                    \
  }                                                                                                      \
  TEST_F(Suite##Contract, LateListenerMissesEarlierConnecting) {                                         \
    harness->arrangeConnectSucceeds();                                                                   \
    auto engine = harness->engine();                                                                     \
    ::tarnek::testing::StatusRecorder all(engine->statusStream());                                       \
    std::optional<::tarnek::testing::StatusRecorder> late;                                               \
    auto first = engine->statusStream().subscribe([&](const ::tarnek::TunnelStatus& s) {                 \
      if (s == ::tarnek::TunnelStatus::connecting && !late) late.emplace(engine->statusStream());        \
    });                                                                                                  \
    connectToEnd();                                                                                      \
    ASSERT_TRUE(late.has_value());                                                                       \
    const auto connectings = [](const std::vector<::tarnek::TunnelStatus>& v) {                          \
      return std::count(v.begin(), v.end(), ::tarnek::TunnelStatus::connecting);                         \
    };                                                                                                   \
    EXPECT_EQ(connectings(late->statuses), connectings(all.statuses) - 1);                               \
    EXPECT_EQ(late->statuses.back(), ::tarnek::TunnelStatus::connected);                                 \
  }                                                                                                      \
  TEST_F(Suite##Contract, DisconnectEndsDisconnected) {                                                  \
    harness->arrangeConnectSucceeds();                                                                   \
    connectToEnd();                                                                                      \
    auto probe = ::tarnek::testing::observe(harness->engine()->disconnect());                            \
    harness->scheduler().advance(harness->settleTime());                                                 \
    ASSERT_TRUE(probe->done);                                                                            \
    EXPECT_EQ(harness->engine()->currentStatus(), ::tarnek::TunnelStatus::disconnected);                 \
  }                                                                                                      \
  TEST_F(Suite##Contract, DisconnectNeverFailsEvenWhenTheTransportThrows) {                                     \
    harness->arrangeConnectSucceeds();                                                                   \
    connectToEnd();                                                                                      \
    harness->arrangeDisconnectThrows();                                                                  \
    auto probe = ::tarnek::testing::observe(harness->engine()->disconnect());                            \
    harness->scheduler().advance(harness->settleTime());                                                 \
    ASSERT_TRUE(probe->done);                                                                            \
    EXPECT_FALSE(probe->error);                                                                          \
  }                                                                                                      \
  TEST_F(Suite##Contract, DisposeClosesBothStreams) {                                                    \
    bool statusClosed = false, statsClosed = false;                                                      \
    auto a = harness->engine()->statusStream().subscribe([](auto&) {}, [&] { statusClosed = true; });    \
    auto b = harness->engine()->statsStream().subscribe([](auto&) {}, [&] { statsClosed = true; });      \
    harness->engine()->dispose();                                                                        \
    EXPECT_TRUE(statusClosed);                                                                           \
    EXPECT_TRUE(statsClosed);                                                                            \
  }
