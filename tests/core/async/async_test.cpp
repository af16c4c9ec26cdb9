/*
 * Checks the asynchronous building blocks on virtual time: timer order and ownership, time limits
 * around tasks, fire-and-forget starts and delivery to subscribers. A test creates its timers or
 * tasks and then advances the manual scheduler, and the callbacks that fall due run inside that
 * call. Tasks are observed through a probe that tells whether they are done and holds their value
 * or error.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <QCoro/QCoroTimer>

#include "core/async/broadcast.h"
#include "core/async/manual_scheduler.h"
#include "core/async/tasks.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::observe;

TEST(ManualScheduler, FiresInDueOrderThenCreationOrder) {
  ManualScheduler s;
  std::vector<std::string> log;
  // Each handle is kept in a variable because a timer is cancelled when its handle is destroyed.
  auto a = s.singleShot(Millis(300), [&] { log.push_back("a300"); });
  auto b = s.singleShot(Millis(100), [&] { log.push_back("b100"); });
  auto c = s.singleShot(Millis(100), [&] { log.push_back("c100"); });
  auto p = s.periodic(Millis(150), [&] { log.push_back("p@" + std::to_string(s.elapsed().count())); });
  auto cancelled = s.singleShot(Millis(50), [&] { log.push_back("never"); });
  cancelled.cancel();
  s.advance(Millis(299));
  EXPECT_EQ(log, (std::vector<std::string>{"b100", "c100", "p@150"}));
  s.advance(Millis(1));
  // a (due 300, older) fires before the periodic timer's next run at 300.
  EXPECT_EQ(log, (std::vector<std::string>{"b100", "c100", "p@150", "a300", "p@300"}));
}

TEST(ManualScheduler, OrderAtEqualDueTimeFollowsCreation) {
  ManualScheduler s;
  std::vector<int> log;
  auto first = s.singleShot(Millis(10), [&] { log.push_back(1); });
  auto second = s.singleShot(Millis(10), [&] { log.push_back(2); });
  s.advance(Millis(10));
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST(ManualScheduler, TimersStartedByCallbacksFireWithinTheSameAdvance) {
  ManualScheduler s;
  std::vector<Millis> at;
  // Declared outside the callback so that the inner timer outlives it; a handle local to the
  // callback would cancel the timer on return.
  TimerHandle inner;
  auto outer = s.singleShot(Millis(100), [&] {
    at.push_back(s.elapsed());
    inner = s.singleShot(Millis(50), [&] { at.push_back(s.elapsed()); });
  });
  s.advance(Millis(1000));
  // The inner timer is due at 100 + 50 = 150, counted from the moment its creator ran and not from
  // the 1000 ms the advance is heading for.
  EXPECT_EQ(at, (std::vector<Millis>{Millis(100), Millis(150)}));
  EXPECT_EQ(s.elapsed(), Millis(1000));
  EXPECT_EQ(s.pendingTimers(), 0u);
}

TEST(ManualScheduler, HandleDestructionCancelsAndDetachKeepsRunning) {
  ManualScheduler s;
  int fired = 0;
  { auto h = s.singleShot(Millis(10), [&] { ++fired; }); }
  { s.singleShot(Millis(10), [&] { fired += 10; }).detach(); }
  s.advance(Millis(20));
  // The first handle dies with its block, so its increment is lost, while the detached timer adds
  // 10. A result of 11 would mean that both had fired.
  EXPECT_EQ(fired, 10);
}

TEST(ManualScheduler, SleepAndWallClock) {
  ManualScheduler s;
  const auto start = s.nowUtc();
  // The scheduler is passed as a parameter and not captured, since this temporary lambda is gone
  // by the time the coroutine resumes.
  auto probe = observe([](Scheduler& sc) -> QCoro::Task<int> {
    co_await sc.sleep(Millis(900'000));
    co_return 5;
  }(s));
  s.advance(Millis(899'999));
  EXPECT_FALSE(probe->done);
  s.advance(Millis(1));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(start.msecsTo(s.nowUtc()), 900'000);
  s.setWallClock(start.addDays(-1));
  EXPECT_EQ(s.monotonic(), Millis(900'000)) << "moving the wall clock leaves monotonic time alone";
}

TEST(WithTimeout, AnswersValueOrNulloptAndLeavesTheInnerTaskRunning) {
  ManualScheduler s;
  bool innerFinished = false;
  // The lambda has a name so that its captures are still alive when the task resumes at 13 s, a
  // second after the limit has already answered.
  auto slow = [&]() -> QCoro::Task<int> {
    co_await s.sleep(Millis(13'000));
    innerFinished = true;
    co_return 1;
  };
  auto timedOut = observe(withTimeout(s, slow(), Millis(12'000)));
  s.advance(Millis(12'000));
  ASSERT_TRUE(timedOut->done);
  EXPECT_FALSE(timedOut->get().has_value());
  EXPECT_FALSE(innerFinished);
  s.advance(Millis(1'000));
  EXPECT_TRUE(innerFinished) << "the inner task keeps running after the limit";

  // This lambda dies at the end of the statement while its task is still asleep, so nothing after
  // the co_await may touch a capture.
  auto fast = observe(withTimeout(s, [&]() -> QCoro::Task<QString> {
    co_await s.sleep(Millis(5));
    co_return QString("ok");
  }(), Millis(12'000)));
  s.advance(Millis(5));
  ASSERT_TRUE(fast->done);
  EXPECT_EQ(fast->get().value(), "ok");
  EXPECT_EQ(s.pendingTimers(), 0u) << "the limit timer is cancelled when the task wins";

  // A task that finishes without suspending is done before time moves at all. Even a void task
  // answers an optional with a value, so that success can be told from a timeout.
  auto immediate = observe(withTimeout(s, []() -> QCoro::Task<void> { co_return; }(), Millis(1)));
  ASSERT_TRUE(immediate->done);
  EXPECT_TRUE(immediate->get().has_value());

  auto throwing = observe(withTimeout(s, [&]() -> QCoro::Task<int> {
    co_await s.sleep(Millis(1));
    throw AppError("X", "y");
  }(), Millis(100)));
  s.advance(Millis(1));
  // An exception from the inner task passes through to the waiter and is not turned into the empty
  // answer of a timeout.
  EXPECT_TRUE(throwing->errorAs<AppError>());
}

TEST(FireAndForget, SwallowsExceptionsAndQueuedStartIsNotInline) {
  fireAndForget([]() -> QCoro::Task<void> {
    throw std::runtime_error("lost");
    co_return;
  }());
  bool started = false;
  // Takes the callable and not a task, because calling it here would already run the body up to
  // its first suspension.
  fireAndForgetQueued([&]() -> QCoro::Task<void> {
    started = true;
    co_return;
  });
  EXPECT_FALSE(started);
  ManualScheduler::drainEventLoop();
  EXPECT_TRUE(started);
}

TEST(Broadcast, DeliversToACopyOfTheSubscriberList) {
  Broadcast<int> b;
  std::vector<std::string> log;
  Subscription late;
  Subscription second;
  Subscription first = b.subscribe([&](int v) {
    log.push_back("first" + std::to_string(v));
    if (v == 1) {
      late = b.subscribe([&](int w) { log.push_back("late" + std::to_string(w)); });
      second.reset();  // removed during delivery: skipped
    }
  });
  second = b.subscribe([&](int v) { log.push_back("second" + std::to_string(v)); });
  b.publish(1);
  b.publish(2);
  // While 1 is delivered, the late subscriber is added but is not in the copy, so there is no
  // "late1"; the second is in the copy but already removed, so it is skipped. First and late
  // remain.
  EXPECT_EQ(log, (std::vector<std::string>{"first1", "first2", "late2"}));
  EXPECT_EQ(b.subscriberCount(), 2u);
}

TEST(Broadcast, CloseEndsEveryLiveSubscriptionOnce) {
  int done = 0;
  int got = 0;
  Subscription keep;
  {
    Broadcast<QString> b;
    keep = b.subscribe([&](const QString&) { ++got; }, [&] { ++done; });
    Subscription gone = b.subscribe([&](const QString&) { ++got; }, [&] { done += 100; });
    gone.reset();
    b.close();
    b.publish("after close");
    b.close();
    auto afterClose = b.subscribe([&](const QString&) { ++got; }, [&] { done += 10; });
  }
  // The kept subscription adds 1 and the one made after closing adds 10, as its end callback runs
  // too. The removed one adds no 100, and closing twice adds nothing.
  EXPECT_EQ(done, 11);
  EXPECT_EQ(got, 0);
  keep.reset();  // the broadcast is gone: resetting is harmless
}
