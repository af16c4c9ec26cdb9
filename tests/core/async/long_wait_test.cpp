/*
 * Checks that waits beyond the range of an int of milliseconds neither fire early nor overflow.
 * The first part runs the Qt scheduler on the real event loop for a short while, with a message
 * handler collecting what Qt complains about. The last test uses virtual time to go all the way to
 * the largest duration.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <ostream>

#include "core/async/manual_scheduler.h"
#include "core/async/saturating.h"

using namespace tarnek;

namespace {

// Waits longer than QTimer's int milliseconds. Cast to int, each would fire within a few
// milliseconds, never fire at all (a negative interval Qt refuses), or repeat constantly.
struct LongWait {
  const char* name;
  Millis delay;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of LongWait.
void PrintTo(const LongWait& w, std::ostream* os) { *os << w.name; }

// As a 32-bit int, 2147483658 would become 2147483658 - 4294967296 = -2147483638, a negative
// interval.
const LongWait kLongWaits[] = {
    {"2^32 + 5 ms (would wrap to 5 ms)", Millis(4294967301LL)},
    {"2^33 + 8 ms (would wrap to 8 ms)", Millis(8589934600LL)},
    {"2^31 + 10 ms (would turn negative)", Millis(2147483658LL)},
    {"4294968 s as ms (× 1000 of 49.7 days)", Millis(4294968000LL)},
    {"9.2e18 ms", Millis(9200000000000000000LL)},
    {"the largest duration", Millis::max()},
};

class QtSchedulerLongWait : public ::testing::TestWithParam<LongWait> {
 protected:
  // The message handler is shared by the whole process, so the previous one is kept and put back
  // after each test.
  void SetUp() override { previous_ = qInstallMessageHandler(&QtSchedulerLongWait::capture); }
  void TearDown() override {
    qInstallMessageHandler(previous_);
    warnings().clear();
  }
  // Static because Qt takes a plain function pointer, which cannot carry a fixture. The list
  // therefore outlives each test and has to be cleared.
  static QStringList& warnings() {
    static QStringList list;
    return list;
  }
  static void capture(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) warnings() << text;
  }

  // Runs the event loop until `done` or a real-time limit.
  static void runUntil(const bool& done, int limitMs = 5000) {
    // The flag comes in by reference because a timer callback sets it while events are processed.
    // Each round waits at most 10 ms, so the deadline is looked at even when no event arrives.
    QDeadlineTimer deadline(limitMs);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }

 private:
  QtMessageHandler previous_ = nullptr;
};

TEST_P(QtSchedulerLongWait, IsArmedInChunksNeverTruncated) {
  QtScheduler scheduler;
  int shots = 0;
  int ticks = 0;
  TimerHandle once = scheduler.singleShot(GetParam().delay, [&shots] { ++shots; });
  TimerHandle repeating = scheduler.periodic(GetParam().delay, [&ticks] { ++ticks; });
  bool sentinel = false;
  // An ordinary 60 ms timer proves that the loop really ran, and for long enough that waits
  // wrapped to 5 or 8 ms would have fired.
  TimerHandle later = scheduler.singleShot(Millis(60), [&sentinel] { sentinel = true; });
  runUntil(sentinel);
  ASSERT_TRUE(sentinel);
  EXPECT_EQ(shots, 0);
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(once.active());
  EXPECT_TRUE(repeating.active());
  EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
  once.cancel();
  repeating.cancel();
  EXPECT_FALSE(once.active());
}

INSTANTIATE_TEST_SUITE_P(BeyondInt, QtSchedulerLongWait, ::testing::ValuesIn(kLongWaits));

TEST(QtScheduler, NegativeWaitsFireAtOnceAndOrdinaryPeriodsRepeat) {
  QtScheduler scheduler;
  bool fired = false;
  TimerHandle negative = scheduler.singleShot(Millis(-5), [&fired] { fired = true; });
  int ticks = 0;
  TimerHandle repeating = scheduler.periodic(Millis(5), [&ticks] { ++ticks; });
  QDeadlineTimer deadline(5000);
  while ((!fired || ticks < 3) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  EXPECT_TRUE(fired);
  // A single shot's handle turns inactive once it has fired, while a periodic one stays active
  // between its runs.
  EXPECT_FALSE(negative.active());
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(repeating.active());
}

TEST(ManualScheduler, WaitsAtTheEndOfTimeSaturateInsteadOfOverflowing) {
  ManualScheduler scheduler;
  int shots = 0;
  int ticks = 0;
  // Time must be past zero here, so that adding the largest duration to the current time would
  // overflow. Both timers are due at Millis::max() instead.
  scheduler.advance(Millis(1000));
  TimerHandle once = scheduler.singleShot(Millis::max(), [&shots] { ++shots; });
  TimerHandle repeating = scheduler.periodic(Millis::max() - Millis(10), [&ticks] { ++ticks; });
  scheduler.advance(Millis(24LL * 3600 * 1000 * 365 * 1000));  // a thousand years
  EXPECT_EQ(shots, 0);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(scheduler.pendingTimers(), 2u);
  scheduler.advance(Millis::max());
  EXPECT_EQ(scheduler.elapsed(), Millis::max());
  EXPECT_EQ(shots, 1);
  EXPECT_EQ(ticks, 1) << "a period that would pass the end of time fires once";
  // A negative second operand counts as zero, so 5 and -3 give 5 and not 2.
  EXPECT_EQ(saturatingAdd(Millis(5), Millis(-3)), Millis(5));
  EXPECT_EQ(saturatingAdd(Millis::max() - Millis(1), Millis(2)), Millis::max());
}

}  // namespace
