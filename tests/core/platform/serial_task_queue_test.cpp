/*
 * Runs coroutines through the queue on a hand-driven clock and checks that they never overlap, and
 * that one ending in an exception still lets the next begin. Time passes when advance is called,
 * so a sleeping operation stays where it is between the checks. The probes from observe hold each
 * result or error for reading afterwards.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "core/async/manual_scheduler.h"
#include "core/platform/serial_task_queue.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::observe;

TEST(SerialTaskQueue, RunsOperationsOneAfterAnotherInStartOrder) {
  ManualScheduler scheduler;
  SerialTaskQueue queue;
  QStringList events;
  auto step = [&](QString name, int ms) {
    return queue.run([&events, &scheduler, name, ms]() -> QCoro::Task<int> {
      events << name + ":start";
      co_await scheduler.sleep(Millis(ms));
      events << name + ":end";
      co_return ms;
    });
  };
  auto slow = observe(step("slow", 100));
  auto fast = observe(step("fast", 10));
  // At 50 ms the slow operation is still in its 100 ms sleep. Had both run together, the fast one
  // would have ended at 10 ms.
  scheduler.advance(Millis(50));
  EXPECT_EQ(events, QStringList({"slow:start"}));
  EXPECT_TRUE(queue.busy());
  // The fast sleep is registered during this advance, once the slow one has ended, and must still
  // fire within it.
  scheduler.advance(Millis(200));
  EXPECT_EQ(events, QStringList({"slow:start", "slow:end", "fast:start", "fast:end"}));
  EXPECT_EQ(slow->get(), 100);
  EXPECT_EQ(fast->get(), 10);
  EXPECT_FALSE(queue.busy());
}

TEST(SerialTaskQueue, AThrowingOperationStillHandsOnItsTurn) {
  ManualScheduler scheduler;
  SerialTaskQueue queue;
  auto broken = observe(queue.run([&scheduler]() -> QCoro::Task<void> {
    co_await scheduler.sleep(Millis(5));
    throw std::runtime_error("broken");
  }));
  bool ran = false;
  auto next = observe(queue.run([&ran]() -> QCoro::Task<void> {
    ran = true;
    co_return;
  }));
  scheduler.advance(Millis(10));
  EXPECT_TRUE(broken->done);
  EXPECT_TRUE(broken->error);
  EXPECT_TRUE(next->done);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(queue.busy());
}
