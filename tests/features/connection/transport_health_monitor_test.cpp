/*
 * Checks how transport health is derived from a series of probes: when failures add up to
 * unhealthy, which latency is reported, what a stop leaves behind, and how values from the service
 * are held within bounds. A fake probe returns the outcome the test has set, and a manual clock
 * moves both the probing period and the probe's duration. Results come from the health stream or
 * from checkHealth(), and monitoring has to be started before a check really probes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "core/async/manual_scheduler.h"
#include "features/connection/data/health_check_bounds.h"
#include "features/connection/domain/transport_health_monitor.h"
#include "support/task_probe.h"

using namespace tarnek;
namespace tt = tarnek::testing;

namespace {

// Member order matters. The subscription is declared last, so it is destroyed first and cannot
// write into samples after that vector is gone.
struct MonitorFixture : ::testing::Test {
  ManualScheduler scheduler;
  ProbeOutcome outcome = ProbeOutcome::socketError;
  Millis probeTime{0};
  QStringList targets;
  TransportHealthMonitor monitor{scheduler, [this](QString host, int port, Millis) -> QCoro::Task<ProbeOutcome> {
                                   targets << QStringLiteral("%1:%2").arg(host).arg(port);
                                   // Taken when the probe starts, so changing the outcome while a
                                   // probe sleeps affects only later probes.
                                   const ProbeOutcome o = outcome;
                                   if (probeTime.count() > 0) co_await scheduler.sleep(probeTime);
                                   co_return o;
                                 }};
  std::vector<TransportHealthStatus> samples;
  Subscription sub = monitor.healthStream().subscribe([this](const TransportHealthStatus& s) { samples.push_back(s); });

  // Probes every 30 s with a 5 s limit, and turns unhealthy at the third failure in a row.
  void start() { monitor.startMonitoring(HealthCheckConfig{30, 5, 3}, QStringLiteral("203.0.113.9/32")); }
};

}  // namespace

// With a threshold of 3, the failures at 0 s and 30 s still report healthy, and the one at 60 s
// does not.
TEST_F(MonitorFixture, ThirdFailureIsUnhealthyAndOneSuccessResets) {
  EXPECT_FALSE(monitor.isMonitoring());
  start();
  EXPECT_TRUE(monitor.isMonitoring());
  scheduler.advance(Millis(60000));
  ASSERT_EQ(samples.size(), 3u) << "one probe at once, then every 30 s";
  EXPECT_TRUE(samples[0].isHealthy);
  EXPECT_TRUE(samples[1].isHealthy);
  EXPECT_FALSE(samples[2].isHealthy);
  EXPECT_EQ(samples[2].consecutiveFailures, 3);
  EXPECT_EQ(samples[2].packetLossPercent, 100);
  scheduler.advance(Millis(30000));
  EXPECT_FALSE(samples[3].isHealthy) << "every later failure stays unhealthy";

  // The success at 120 s clears the count, so the failure at 150 s is number one again and reports
  // healthy.
  outcome = ProbeOutcome::connected;
  scheduler.advance(Millis(30000));
  EXPECT_TRUE(samples[4].isHealthy);
  EXPECT_EQ(samples[4].consecutiveFailures, 0);
  outcome = ProbeOutcome::socketError;
  scheduler.advance(Millis(30000));
  EXPECT_TRUE(samples[5].isHealthy);
  EXPECT_EQ(samples[5].consecutiveFailures, 1);
  // The /32 suffix is gone, and the port comes from the monitor, since start() passes none.
  EXPECT_EQ(targets.first(), "203.0.113.9:9090");

  monitor.stopMonitoring();
  EXPECT_FALSE(monitor.isMonitoring());
  // Stopping has to cancel the waiting period timer as well as clear the monitoring flag.
  EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

// A slash followed by four digits, or by none, stays in place and reaches the probe as part of the
// host.
TEST(TransportHealthMonitorHost, SuffixOfOneToThreeDigitsIsDropped) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"203.0.113.9/32", "203.0.113.9"}, {"10.8.0.1/8", "10.8.0.1"}, {"vpn.example.net/1234", "vpn.example.net/1234"},
               {"vpn.example.net", "vpn.example.net"}, {"10.0.0.1/", "10.0.0.1/"}};
  for (const auto& c : cases) EXPECT_EQ(TransportHealthMonitor::probeHost(c.in), c.out) << c.in;
}

// A connected or refused probe reports the time measured, 250 ms. A timeout reports the configured
// limit, 5 s as 5000, although only 250 ms passed, and otherError reports -1. Row order matters:
// the rows share one failure count, which the first row's success clears.
TEST_F(MonitorFixture, LatencyFollowsHowTheProbeEnded) {
  probeTime = Millis(250);
  const struct {
    ProbeOutcome outcome;
    std::int64_t latency;
    bool healthy;
  } cases[] = {{ProbeOutcome::connected, 250, true},
               {ProbeOutcome::socketError, 250, true},
               {ProbeOutcome::timedOut, 5000, true},
               {ProbeOutcome::otherError, -1, false}};
  // The long period keeps periodic probes out of the 1500 ms this test runs, so only the starting
  // probe and the explicit checks happen.
  monitor.startMonitoring(HealthCheckConfig{3600, 5, 3}, "203.0.113.9");
  // Lets the starting probe finish, so that its sample is gone before the table begins.
  scheduler.advance(Millis(300));
  samples.clear();
  for (const auto& c : cases) {
    outcome = c.outcome;
    auto probe = tt::observe(monitor.checkHealth());
    scheduler.advance(Millis(300));
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().latencyMs, c.latency) << static_cast<int>(c.outcome);
    EXPECT_EQ(probe->get().isHealthy, c.healthy) << static_cast<int>(c.outcome);
  }
}

TEST_F(MonitorFixture, AfterStopChecksAreIdleAndLateProbesDoNotCount) {
  probeTime = Millis(4000);
  start();
  monitor.stopMonitoring();
  // A check after a stop finishes without the clock moving and reports that nothing was measured.
  auto idle = tt::observe(monitor.checkHealth());
  ASSERT_TRUE(idle->done);
  EXPECT_FALSE(idle->get().isHealthy);
  EXPECT_EQ(idle->get().latencyMs, -1);
  EXPECT_EQ(idle->get().packetLossPercent, 100);
  EXPECT_EQ(idle->get().consecutiveFailures, 0);

  // The probe of the stopped run lands while a new run is already going.
  start();
  scheduler.advance(Millis(4000));
  ASSERT_EQ(samples.size(), 1u) << "only the new run's probe is published";
  // A count of 1 shows that the stopped run's failure was not added to the new run.
  EXPECT_EQ(samples[0].consecutiveFailures, 1);
}

namespace {

// The service's health values as read, and what a monitor started with them does.
struct HealthCase {
  const char* name;
  std::int64_t interval, timeout, threshold;  // as the service sent them
  HealthCheckConfig read;                     // after reading
};

void PrintTo(const HealthCase& c, std::ostream* os) { *os << c.name; }

class HealthValuesTest : public ::testing::TestWithParam<HealthCase> {
 protected:
  ManualScheduler scheduler;
};

// Each field is bounded on its own: in the 4294968 s row only the interval is cut, to 3600, while
// timeout 5 and threshold 3 pass through.
const HealthCase kHealthCases[] = {
    // Within bounds: as sent.
    {"ordinary", 30, 5, 3, {30, 5, 3}},
    {"at the bounds", 3600, 60, 100, {3600, 60, 100}},
    {"lowest", 1, 1, 1, {1, 1, 1}},
    // 49.7 days: × 1000 wraps an int to a 704 ms period.
    {"interval 4294968 s", 4294968, 5, 3, {3600, 5, 3}},
    // × 1000 passes INT_MAX: a negative period, which Qt refuses (monitoring stops).
    {"interval 2147484 s", 2147484, 2147484, 3, {3600, 60, 3}},
    // × 1000 overflows 64 bits.
    {"interval 9.3e15 s", 9300000000000000, 9300000000000000, 9300000000000000, {3600, 60, 100}},
    {"largest integer", INT64_MAX, INT64_MAX, INT64_MAX, {3600, 60, 100}},
    // Below 1: the defaults.
    {"negatives", -5, -1, INT64_MIN, {30, 5, 3}},
    {"zeros", 0, 0, 0, {30, 5, 3}},
    {"just beyond", 3601, 61, 101, {3600, 60, 100}},
};

}  // namespace

// The same bounds must hold on three routes: reading JSON, calling boundedHealthCheck() directly,
// and starting a monitor with raw values.
TEST_P(HealthValuesTest, AreHeldWithinBoundsWhenReadAndWhenMonitoring) {
  const HealthCase& c = GetParam();
  const nlohmann::ordered_json sent{{"interval_seconds", c.interval}, {"timeout_seconds", c.timeout},
                                    {"fail_threshold", c.threshold}};
  const auto read = HealthCheckConfig::fromJson(sent);
  ASSERT_TRUE(read.isSuccess());
  EXPECT_EQ(read.value(), c.read);
  EXPECT_EQ(boundedHealthCheck(HealthCheckConfig{c.interval, c.timeout, c.threshold}), c.read);

  // A monitor given the raw values probes at once, then once per bounded interval.
  std::vector<Millis> limits;
  TransportHealthMonitor raw{scheduler, [&limits](QString, int, Millis limit) -> QCoro::Task<ProbeOutcome> {
                               limits.push_back(limit);
                               co_return ProbeOutcome::connected;
                             }};
  raw.startMonitoring(HealthCheckConfig{c.interval, c.timeout, c.threshold}, QStringLiteral("203.0.113.9"));
  // Stops one millisecond short of the period, so the two size checks pin it exactly: for 30 s,
  // one probe at 29999 ms and two at 30000 ms.
  scheduler.advance(Millis(c.read.intervalSeconds * 1000 - 1));
  EXPECT_EQ(limits.size(), 1u);
  scheduler.advance(Millis(1));
  ASSERT_EQ(limits.size(), 2u);
  // The probe gets the bounded timeout in milliseconds, so the largest integer arrives as 60000.
  EXPECT_EQ(limits[1], Millis(c.read.timeoutSeconds * 1000));
  raw.stopMonitoring();
}

INSTANTIATE_TEST_SUITE_P(ServiceSupplied, HealthValuesTest, ::testing::ValuesIn(kHealthCases));
