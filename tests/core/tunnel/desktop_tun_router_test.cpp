/*
 * Drives the desktop TUN router through bring-up and tear-down on a manual clock, with fakes in
 * place of processes, probes and name lookup. RouterRig owns the fakes and the knobs that script
 * them. A test sets the knobs, calls bringUp(), which builds the router if needed and moves the
 * clock, then reads the result, the recorded commands and the recorded times. The Windows command
 * lists come first, then failures, waits and interrupted bring-ups, and last the Linux lists and
 * the namespace refusal.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <ostream>

#include "core/async/manual_scheduler.h"
#include "core/tunnel/engines/desktop_tun_router.h"
#include "core/tunnel/engines/linux_tunnel_host.h"
#include "support/fake_process_runner.h"
#include "support/fake_process_starter.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

const QString kTun2socks = QStringLiteral("C:\\Tarnek\\bin\\tun2socks.exe");
const QString kRoute = QStringLiteral("C:\\Windows\\System32\\route.exe");
const QString kNetsh = QStringLiteral("C:\\Windows\\System32\\netsh.exe");

ProcessResult routeOk() { return FakeProcessRunner::ok(" OK!\r\n"); }
ProcessResult netshOk() { return FakeProcessRunner::ok("Ok.\r\n\r\n"); }
// Exit code 1 with the text for an object that is already there. The first test gives it to the
// ::/1 route and still expects the bring-up to succeed.
ProcessResult netshExists() {
  ProcessResult r = FakeProcessRunner::exit(1);
  r.standardOutput = "The object already exists.\r\n\r\n";
  return r;
}

// Runs each command after 20 ms of virtual time, recording it in `inner`.
struct SlowRunner final : ProcessRunner {
  SlowRunner(Scheduler& s, std::shared_ptr<FakeProcessRunner> inner) : sched(s), inner(std::move(inner)) {}
  QCoro::Task<ProcessResult> run(ProcessRequest request) override {
    // The sleep comes before the hand-over, so a command enters the shared list of calls only once
    // its 20 ms are over.
    co_await sched.sleep(Millis(20));
    co_return co_await inner->run(std::move(request));
  }
  // A plain reference: the scheduler must outlive each run() that is still waiting.
  Scheduler& sched;
  std::shared_ptr<FakeProcessRunner> inner;
};

// The router over fakes on virtual time, Windows command lists unless told.
struct RouterRig {
  // Both Windows tools succeed by default, so a test states only what differs. Exceptions go to
  // the front of the rules, since a rule placed after these would be shadowed by them.
  RouterRig() {
    runner->on(kRoute, {}, routeOk());
    runner->on(kNetsh, {}, netshOk());
  }

  // Builds the router from the knobs as they stand. The platform, the slow runner, the sysfs path
  // and the two "real" switches are read here only and must be set earlier. The callbacks reach
  // the other knobs through the rig's address, so those may still change later, and the rig must
  // stay in place while the router lives.
  DesktopTunRouter& make() {
    DesktopTunRouterDeps deps;
    deps.scheduler = &sched;
    deps.platform = platform;
    deps.resolveProgram = [this]() -> QCoro::Task<std::optional<QString>> {
      std::optional<QString> copy = program;
      co_return copy;
    };
    deps.starter = starter;
    deps.runner = slowRunner ? slowRunner : std::shared_ptr<ProcessRunner>(runner);
    // Left unset, the router finds the gateway by itself, which the tests see as a "route print"
    // on Windows and an "ip -4 route show default" on Linux.
    if (!realGatewayProbe) {
      deps.gatewayProbe = [this]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> copy = gateway;
        co_return copy;
      };
    }
    deps.resolveHost = [this](QString host) -> QCoro::Task<QStringList> {
      // Keeps the names asked for, so a test can tell a lookup from an address that was used as it
      // stood.
      lookedUp << host;
      QStringList copy = hostAddresses;
      co_return copy;
    };
    deps.bindToAppLife = [this](qint64 pid) {
      bound.push_back(pid);
      return true;
    };
    // Without this callback the router makes its own check: the netsh interface list on Windows,
    // the device's folder below sysClassNet on Linux.
    if (!realAdapterCheck) {
      deps.adapterReady = [this]() -> QCoro::Task<bool> {
        adapterAsks.push_back(sched.monotonic());
        // An empty adapterAfter means the adapter never appears. Otherwise it is ready from that
        // virtual time on, so the default of 0 is ready at the first question.
        co_return adapterAfter && sched.monotonic() >= *adapterAfter;
      };
    }
    deps.tunProbe = [this]() -> QCoro::Task<bool> {
      // Taken before the optional wait, so probeTimes holds the start of each attempt, not its
      // end.
      probeTimes.push_back(sched.monotonic());
      // Each attempt uses up one scripted answer, and an empty queue means success. With {false,
      // true} the first attempt fails and the second passes. To make a bring-up fail, the queue
      // needs a false for each attempt the router makes.
      bool ok = probes.empty() ? true : probes.front();
      if (!probes.empty()) probes.pop_front();
      if (probeTakes.count() > 0) co_await sched.sleep(probeTakes);
      co_return ok;
    };
    deps.inInitialNetworkNamespace = [this] { return initialNamespace; };
    // SystemRoot is the one variable that has a value here, and kRoute and kNetsh lie below that
    // folder. Keep the three in step, because the runner's rules are keyed on the full paths.
    deps.paths.environment = [](const QString& name) -> std::optional<QString> {
      if (name == QLatin1String("SystemRoot")) return QStringLiteral("C:\\Windows");
      return std::nullopt;
    };
    deps.sysClassNet = sysClassNet;
    router = std::make_unique<DesktopTunRouter>(std::move(deps));
    return *router;
  }

  // Returns with the clock already moved, one virtual minute by default, which outlasts the settle
  // delay, the 5 s adapter wait and the probe gaps. With a shorter time the probe may be
  // unfinished, so check done before get(). A router that exists is used again, and then knobs
  // read by make() have no more effect.
  std::shared_ptr<TaskProbe<TunBringUpResult>> bringUp(QString host = QStringLiteral("203.0.113.7"),
                                                       Millis time = Millis(60000)) {
    if (!router) make();
    auto probe = observe(router->bringUp(std::move(host)));
    sched.advance(time);
    return probe;
  }
  // Needs a router, so make() or bringUp() must come first. A tear-down still unfinished after the
  // given time fails the test.
  void tearDown(Millis time = Millis(10000)) {
    auto probe = observe(router->tearDown());
    sched.advance(time);
    EXPECT_TRUE(probe->done);
  }

  // Every command run, as "<program> <args>", the readers included.
  QStringList runs() const {
    QStringList out;
    // Joining with spaces hides where one argument ends and the next begins. Compare the arguments
    // themselves where that matters.
    for (const ProcessRequest& r : runner->calls) out << (r.program + u' ' + r.arguments.join(u' '));
    return out;
  }
  QStringList runsMatching(const QString& part) const { return runs().filter(part); }
  // Also false when no process was ever made, so it cannot be used to show that nothing was
  // started.
  bool processEnded() const { return starter->last() && !starter->last()->isRunning(); }

  // Must stay above starter, whose initialiser uses it. Being first, it is also destroyed last,
  // after the router and a slow runner that refer to it.
  ManualScheduler sched;
  std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
  std::shared_ptr<FakeProcessStarter> starter = std::make_shared<FakeProcessStarter>(sched);
  std::shared_ptr<ProcessRunner> slowRunner;
  RoutePlatform platform = RoutePlatform::windows;
  std::optional<QString> program = kTun2socks;
  std::optional<QString> gateway = QStringLiteral("192.168.1.1");
  QStringList hostAddresses;
  QStringList lookedUp;
  std::vector<qint64> bound;
  std::optional<Millis> adapterAfter = Millis(0);
  std::vector<Millis> adapterAsks;
  std::deque<bool> probes;
  Millis probeTakes{0};
  std::vector<Millis> probeTimes;
  bool initialNamespace = false;
  bool realGatewayProbe = false;
  bool realAdapterCheck = false;
  // Keeps the machine's own interfaces out of the tests. The Linux test puts a temporary folder
  // here.
  QString sysClassNet = QStringLiteral("/nonexistent");
  // Declared last so that it is destroyed first, while the fakes and knobs its callbacks use are
  // still alive.
  std::unique_ptr<DesktopTunRouter> router;
};

}  // namespace

TEST(DesktopTunRouter, BringsUpWithTheWindowsToolsByAbsolutePath) {
  RouterRig rig;
  rig.realGatewayProbe = true;
  rig.realAdapterCheck = true;
  // Drops the catch-all answers, so the order of the rules below decides what each command gets.
  rig.runner->rules.clear();
  rig.runner->on(kRoute, QStringLiteral("print"),
                 FakeProcessRunner::ok("IPv4 Route Table\r\nActive Routes:\r\n          0.0.0.0          0.0.0.0    "
                                       "  192.168.1.1    192.168.1.50     25\r\n"));
  rig.runner->on(kNetsh, QStringLiteral("interface"), netshOk());
  // Goes to the front because the netsh rule above matches this listing too, and its plain "Ok."
  // has no tarnektun row to find.
  rig.runner->rules.insert(rig.runner->rules.begin(),
                           {[](const ProcessRequest& r) { return r.arguments.mid(0, 4).join(u' ') == "interface ipv4 show interfaces"; },
                            FakeProcessRunner::ok("Idx  Met  MTU  State  Name\r\n 23  25  1500  connected  tarnektun\r\n")});
  // The list compares whole arguments, so "::/1" matches that one route and leaves "8000::/1" to
  // succeed. The later command in the expected list shows that the failure did not stop the run.
  rig.runner->rules.insert(rig.runner->rules.begin(),
                           {[](const ProcessRequest& r) { return r.arguments.contains(QStringLiteral("::/1")); },
                            netshExists()});
  rig.runner->on(kRoute, QStringLiteral("add"), routeOk());
  rig.runner->on(kRoute, QStringLiteral("delete"), routeOk());

  auto probe = rig.bringUp(QStringLiteral("203.0.113.7"));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get(), TunBringUpResult::up) << "a failing optional command is passed over";
  EXPECT_TRUE(rig.lookedUp.isEmpty()) << "an IP literal is not looked up";

  ASSERT_EQ(rig.starter->requests.size(), 1u);
  EXPECT_EQ(rig.starter->requests[0].program, kTun2socks);
  EXPECT_EQ(rig.starter->requests[0].arguments,
            (QStringList{"--device", "tun://tarnektun", "--proxy", "socks5://127.0.0.1:10808", "--loglevel", "warn"}));
  // One binding, with the pid of the process that was started.
  EXPECT_EQ(rig.bound, std::vector<qint64>{rig.starter->last()->pid()});

  const QStringList expected = {
      kRoute + " print 0.0.0.0",
      kNetsh + " interface ipv4 show interfaces",
      kRoute + " add 203.0.113.7 mask 255.255.255.255 192.168.1.1",
      kNetsh + " interface ip set address name=tarnektun static 198.18.0.1 255.255.255.0",
      kNetsh + " interface ipv4 add route 0.0.0.0/1 interface=tarnektun nexthop=0.0.0.0 store=active",
      kNetsh + " interface ipv4 add route 128.0.0.0/1 interface=tarnektun nexthop=0.0.0.0 store=active",
      kNetsh + " interface ip set dns name=tarnektun static 1.1.1.1",
      kNetsh + " interface ipv6 set address tarnektun fd00:1f::1/64",
      kNetsh + " interface ipv6 add route ::/1 tarnektun",
      kNetsh + " interface ipv6 add route 8000::/1 tarnektun",
  };
  EXPECT_EQ(rig.runs(), expected);
  // Each argument travels on its own, never as a shell line.
  EXPECT_EQ(rig.runner->calls[2].arguments,
            (QStringList{"add", "203.0.113.7", "mask", "255.255.255.255", "192.168.1.1"}));
  EXPECT_TRUE(rig.router->holdsAnything());

  // Emptied so that the next comparison covers the tear-down alone: one delete with the same mask
  // and gateway as the add, and no command for what was set on the adapter.
  rig.runner->calls.clear();
  rig.tearDown();
  EXPECT_EQ(rig.runs(), QStringList{kRoute + " delete 203.0.113.7 mask 255.255.255.255 192.168.1.1"});
  EXPECT_EQ(rig.starter->last()->terminations, 1);
  EXPECT_TRUE(rig.processEnded());
  EXPECT_FALSE(rig.router->holdsAnything());
}

// ---- failing results ----------------------------------------------------------------------------

namespace {

struct FailureCase {
  const char* name;
  // Runs on a fresh rig before the router is built, so it may set any knob, those read by make()
  // included.
  std::function<void(RouterRig&)> arrange;
  TunBringUpResult result;
  bool started;  // whether tun2socks was started (and must have ended)
};

// GoogleTest finds this by argument lookup and prints the case's name. Without it a failure would
// show the bytes of the struct. It must stay in the same namespace as FailureCase.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class BringUpFailure : public ::testing::TestWithParam<FailureCase> {};

}  // namespace

// Each case must end with its own result and with nothing held. The adds and deletes of the host
// route are compared with each other, not with a fixed number, because cases that stop early have
// none of either.
TEST_P(BringUpFailure, LeavesTheRouterIdle) {
  const FailureCase& c = GetParam();
  RouterRig rig;
  // A good answer for the name used below, so a case that leaves it alone gets past the lookup.
  rig.hostAddresses = {QStringLiteral("203.0.113.7")};
  c.arrange(rig);
  auto probe = rig.bringUp(QStringLiteral("vpn.example.net"));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get(), c.result);
  // A start that was refused counts as started here, because the starter records the request even
  // then. The process check below is therefore guarded against there being no process.
  EXPECT_EQ(!rig.starter->requests.empty(), c.started);
  if (c.started && rig.starter->last()) {
    EXPECT_TRUE(rig.processEnded());
  }
  EXPECT_FALSE(rig.router->holdsAnything());
  // Whatever host route went in came out again.
  EXPECT_EQ(rig.runsMatching(QStringLiteral(" add 203.0.113.7 ")).size(),
            rig.runsMatching(QStringLiteral(" delete 203.0.113.7 ")).size());
}

// The first six cases must stop before tun2socks is asked for, the other five after. Three false
// answers are needed in the last one, because an emptied queue would let the next probe pass.
INSTANTIATE_TEST_SUITE_P(
    Results, BringUpFailure,
    ::testing::Values(
        FailureCase{"no tun2socks", [](RouterRig& r) { r.program.reset(); }, TunBringUpResult::binaryMissing, false},
        FailureCase{"no gateway", [](RouterRig& r) { r.gateway.reset(); }, TunBringUpResult::networkUnknown, false},
        FailureCase{"blank gateway", [](RouterRig& r) { r.gateway = QStringLiteral("  "); },
                    TunBringUpResult::networkUnknown, false},
        FailureCase{"a gateway that is no address",
                    [](RouterRig& r) { r.gateway = QStringLiteral("192.168.1.1 & calc"); },
                    TunBringUpResult::networkUnknown, false},
        FailureCase{"the server host resolves to nothing", [](RouterRig& r) { r.hostAddresses.clear(); },
                    TunBringUpResult::networkUnknown, false},
        FailureCase{"the server host resolves to junk only",
                    [](RouterRig& r) { r.hostAddresses = {QStringLiteral("not-an-address")}; },
                    TunBringUpResult::networkUnknown, false},
        FailureCase{"tun2socks cannot start", [](RouterRig& r) { r.starter->failNext = true; },
                    TunBringUpResult::processFailed, true},
        FailureCase{"tun2socks exits at once",
                    [](RouterRig& r) { r.starter->onStart = [](FakeRunningProcess& p) { p.end(1); }; },
                    TunBringUpResult::processFailed, true},
        FailureCase{"a required route fails",
                    [](RouterRig& r) {
                      // Fails the upper half of the address space only. By then the host route is
                      // in place, so the case also covers undoing it.
                      r.runner->rules.insert(r.runner->rules.begin(),
                                             {[](const ProcessRequest& q) { return q.arguments.contains("128.0.0.0/1"); },
                                              FakeProcessRunner::exit(1)});
                    },
                    TunBringUpResult::routeFailed, true},
        FailureCase{"the host route cannot be run",
                    [](RouterRig& r) { r.runner->rules.insert(r.runner->rules.begin(), {[](const ProcessRequest& q) {
                                                                                          // Matches the delete as well as the add, so neither
                                                                                          // can run, and the router must still end up holding
                                                                                          // nothing.
                                                                                          return q.program == kRoute;
                                                                                        },
                                                                                        FakeProcessRunner::notStarted()}); },
                    TunBringUpResult::routeFailed, true},
        FailureCase{"three failed probes", [](RouterRig& r) { r.probes = {false, false, false}; },
                    TunBringUpResult::probeFailed, true}));

TEST(DesktopTunRouter, ARequiredFailureStopsTheListAndRunsDown) {
  RouterRig rig;
  // It takes both words to single out one command: the DNS command also has name=tarnektun, and
  // the IPv6 one also has "address".
  rig.runner->rules.insert(rig.runner->rules.begin(),
                           {[](const ProcessRequest& q) { return q.arguments.contains("name=tarnektun") && q.arguments.contains("address"); },
                            FakeProcessRunner::exit(1)});
  auto probe = rig.bringUp();
  EXPECT_EQ(probe->get(), TunBringUpResult::routeFailed);
  const QStringList runs = rig.runs();
  // Just three commands: the host route, the failed address and the delete. The gateway and
  // adapter answers come from callbacks here and leave no command behind.
  ASSERT_EQ(runs.size(), 3) << runs.join(u'\n').toStdString();
  EXPECT_TRUE(runs[0].startsWith(kRoute + " add 203.0.113.7"));
  EXPECT_TRUE(runs[1].contains("set address name=tarnektun"));
  EXPECT_EQ(runs[2], kRoute + " delete 203.0.113.7 mask 255.255.255.255 192.168.1.1");
  EXPECT_TRUE(rig.probeTimes.empty());
}

TEST(DesktopTunRouter, NoAdapterWithinFiveSecondsStillTriesTheRoutes) {
  RouterRig rig;
  // The adapter never shows up in this test.
  rig.adapterAfter.reset();
  // Every netsh command fails, while route.exe still works. The host route therefore goes in after
  // the fruitless wait and must come out again.
  rig.runner->rules.insert(rig.runner->rules.begin(),
                           {[](const ProcessRequest& q) { return q.program == kNetsh; }, FakeProcessRunner::exit(1)});
  auto probe = rig.bringUp();
  EXPECT_EQ(probe->get(), TunBringUpResult::routeFailed);
  // Asked right after the settle delay, then every 250 ms until 5 s have passed.
  ASSERT_FALSE(rig.adapterAsks.empty());
  EXPECT_EQ(rig.adapterAsks.front(), Millis(1201));
  EXPECT_EQ(rig.adapterAsks.back(), Millis(1201 + 5000));
  // 5000 / 250 gives 20 gaps, so 21 questions from 1201 ms to 6201 ms, both ends included.
  EXPECT_EQ(rig.adapterAsks.size(), 21u);
  EXPECT_EQ(rig.runsMatching(QStringLiteral(" add 203.0.113.7 ")).size(), 1);
  EXPECT_EQ(rig.runsMatching(QStringLiteral(" delete 203.0.113.7 ")).size(), 1);
}

TEST(DesktopTunRouter, AnAdapterThatShowsUpLateEndsTheWait) {
  RouterRig rig;
  rig.adapterAfter = Millis(2000);
  auto probe = rig.bringUp();
  EXPECT_EQ(probe->get(), TunBringUpResult::up);
  // Questions fall at 1201, 1451, 1701, 1951 and 2201 ms. The last is the first one at or after
  // 2000, so the wait ends there and not at the 5 s limit.
  EXPECT_EQ(rig.adapterAsks.back(), Millis(2201));
}

TEST(DesktopTunRouter, ProbeRetriesAfterTheGap) {
  RouterRig rig;
  rig.probes = {false, true};
  auto probe = rig.bringUp();
  EXPECT_EQ(probe->get(), TunBringUpResult::up);
  ASSERT_EQ(rig.probeTimes.size(), 2u);
  // The fake probe takes no time here, so the difference between the two starts is the gap itself.
  EXPECT_EQ(rig.probeTimes[1] - rig.probeTimes[0], Millis(1500));
  EXPECT_TRUE(rig.router->holdsAnything());

  RouterRig failing;
  // The fourth answer would pass. It is there to show that the router gives up after three
  // attempts and does not reach it.
  failing.probes = {false, false, false, true};
  auto failed = failing.bringUp();
  EXPECT_EQ(failed->get(), TunBringUpResult::probeFailed);
  EXPECT_EQ(failing.probeTimes.size(), 3u);
  EXPECT_TRUE(failing.processEnded());
  EXPECT_EQ(failing.runsMatching(QStringLiteral(" delete 203.0.113.7 ")).size(), 1);
}

TEST(DesktopTunRouter, HostRoutesFollowTheLookedUpAddresses) {
  struct Case {
    QStringList found;
    QStringList hostRoutes;
  };
  const std::vector<Case> cases = {
      {{"2001:db8::7", "203.0.113.7"}, {"203.0.113.7"}},
      {{"2001:db8::7"}, {}},
      {{"::ffff:198.51.100.4", "198.51.100.4", "203.0.113.7"}, {"198.51.100.4", "203.0.113.7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found.join(u',').toStdString());
    RouterRig rig;
    rig.hostAddresses = c.found;
    auto probe = rig.bringUp(QStringLiteral("vpn.example.net"));
    EXPECT_EQ(probe->get(), TunBringUpResult::up) << "the probe decides";
    EXPECT_EQ(rig.lookedUp, QStringList{QStringLiteral("vpn.example.net")});
    QStringList routed;
    for (const ProcessRequest& r : rig.runner->calls) {
      // value() gives an empty string past the end, so a command with few arguments is passed over
      // and does not trip a range check.
      if (r.program == kRoute && r.arguments.value(0) == QLatin1String("add")) routed << r.arguments.value(1);
    }
    EXPECT_EQ(routed, c.hostRoutes);
  }
}

TEST(DesktopTunRouter, IdleTearDownDoesNothing) {
  RouterRig rig;
  // tearDown() needs a router to call, and nothing has been brought up on it yet.
  rig.make();
  // One millisecond is enough only if an idle tear-down waits for nothing.
  rig.tearDown(Millis(1));
  EXPECT_TRUE(rig.runner->calls.empty());
  EXPECT_TRUE(rig.starter->requests.empty());
}

TEST(DesktopTunRouter, Tun2socksIgnoringTheStopIsKilledAfterThreeSeconds) {
  RouterRig rig;
  rig.starter->onStart = [](FakeRunningProcess& p) { p.ignoresTerminate = true; };
  ASSERT_EQ(rig.bringUp()->get(), TunBringUpResult::up);
  auto down = observe(rig.router->tearDown());
  // Stops 10 ms short of the limit, where neither a kill nor the end of the tear-down may have
  // happened. The next step crosses 3 s, and the last one leaves the tear-down time to notice that
  // the process has gone.
  rig.sched.advance(Millis(2990));
  EXPECT_FALSE(down->done);
  EXPECT_EQ(rig.starter->last()->kills, 0);
  rig.sched.advance(Millis(100));
  EXPECT_EQ(rig.starter->last()->kills, 1);
  EXPECT_TRUE(rig.processEnded());
  rig.sched.advance(Millis(100));
  EXPECT_TRUE(down->done);
}

// A tear-down while the bring-up waits: at the next step the bring-up undoes what it added and
// answers a failure; when the tear-down completes nothing is left.
TEST(DesktopTunRouter, TearDownDuringABringUpLeavesNothing) {
  struct Case {
    const char* when;
    Millis at;
    std::function<void(RouterRig&)> arrange;
  };
  // The times build on 1201 ms, when the settle delay is over. 600 falls inside that delay, and
  // 3000 inside the 5 s adapter wait. 1211 comes while the first 20 ms command is pending, 1301
  // during a probe that takes 3 s, and 1701 in the 1500 ms gap after a failed probe.
  const std::vector<Case> cases = {
      {"settling", Millis(600), [](RouterRig&) {}},
      {"waiting for the adapter", Millis(3000), [](RouterRig& r) { r.adapterAfter.reset(); }},
      {"running the routes", Millis(1201 + 10),
       [](RouterRig& r) {
         // Each command takes a while: the tear-down lands between two of them.
         r.runner->rules.clear();
         r.runner->fallback = routeOk();
         // Wraps the rig's own runner, so runs() still sees the commands.
         r.slowRunner = std::make_shared<SlowRunner>(r.sched, r.runner);
       }},
      {"probing", Millis(1201 + 100), [](RouterRig& r) { r.probeTakes = Millis(3000); }},
      {"in the probe gap", Millis(1201 + 500), [](RouterRig& r) { r.probes = {false, true}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    RouterRig rig;
    c.arrange(rig);
    // Comes after arrange, since the slow runner is picked up here.
    rig.make();
    auto up = observe(rig.router->bringUp(QStringLiteral("203.0.113.7")));
    rig.sched.advance(c.at);
    // Proves that the tear-down really lands in the middle. If the router's delays change, this
    // stops the case instead of letting it pass without testing anything.
    ASSERT_FALSE(up->done);
    auto down = observe(rig.router->tearDown());
    rig.sched.advance(Millis(30000));
    ASSERT_TRUE(up->done);
    EXPECT_TRUE(down->done);
    // Which failure is reported depends on the step that was interrupted, so any result but
    // success will do.
    EXPECT_NE(up->get(), TunBringUpResult::up);
    EXPECT_TRUE(rig.processEnded());
    EXPECT_FALSE(rig.router->holdsAnything());
    const QStringList runs = rig.runs();
    // A regular expression must match a whole entry here, hence the ".*" at both ends. No match
    // gives -1: with neither add nor delete, -1 <= -1 holds, while an add at 0 without a delete
    // fails as 0 <= -1.
    const qsizetype lastAdd = runs.lastIndexOf(QRegularExpression(QStringLiteral(".* add 203\\.0\\.113\\.7 .*")));
    const qsizetype lastDelete =
        runs.lastIndexOf(QRegularExpression(QStringLiteral(".* delete 203\\.0\\.113\\.7 .*")));
    EXPECT_LE(lastAdd, lastDelete) << runs.join(u'\n').toStdString();
    // Nothing runs once both have ended.
    const auto count = rig.runner->calls.size();
    rig.sched.advance(Millis(10000));
    EXPECT_EQ(rig.runner->calls.size(), count);
  }
}

// ---- Linux ----------------------------------------------------------------------------------------

TEST(DesktopTunRouter, LinuxRefusesTheHostNamespaceBeforeStartingAnything) {
  RouterRig rig;
  rig.platform = RoutePlatform::linux;
  // The only answer that blocks the bring-up. It must be asked for before any command or process,
  // so that the host's own routes are not touched.
  rig.initialNamespace = true;
  auto probe = rig.bringUp();
  EXPECT_EQ(probe->get(), TunBringUpResult::networkUnknown);
  EXPECT_TRUE(rig.starter->requests.empty());
  EXPECT_TRUE(rig.runner->calls.empty());
  EXPECT_TRUE(rig.probeTimes.empty());
}

TEST(DesktopTunRouter, LinuxUsesIpAndNeverTheResolver) {
  QTemporaryDir sys;
  ASSERT_TRUE(sys.isValid());
  // An empty folder with the device's name is enough for the router's own adapter check.
  ASSERT_TRUE(QDir(sys.path()).mkpath(QStringLiteral("tarnektun")));
  RouterRig rig;
  rig.platform = RoutePlatform::linux;
  rig.realGatewayProbe = true;
  rig.realAdapterCheck = true;
  rig.sysClassNet = sys.path();
  // Only the default-route query starts with -4. The address after "via" in this answer has to
  // come back as the gateway of the host route, both when it is added and when it is deleted.
  rig.runner->on(QStringLiteral("ip"), QStringLiteral("-4"),
                 FakeProcessRunner::ok("default via 10.201.0.2 dev tkva1 \n"));
  auto probe = rig.bringUp(QStringLiteral("10.202.0.2"));
  EXPECT_EQ(probe->get(), TunBringUpResult::up);
  // Unlike the Windows list, this one has no DNS command, and comparing the whole list makes sure
  // that none slips in.
  const QStringList expected = {
      "ip -4 route show default",
      "ip route add 10.202.0.2/32 via 10.201.0.2",
      "ip addr add 198.18.0.1/24 dev tarnektun",
      "ip link set dev tarnektun up",
      "ip route add 0.0.0.0/1 dev tarnektun",
      "ip route add 128.0.0.0/1 dev tarnektun",
      "ip -6 addr add fd00:1f::1/64 dev tarnektun",
      "ip -6 route add ::/1 dev tarnektun",
      "ip -6 route add 8000::/1 dev tarnektun",
  };
  EXPECT_EQ(rig.runs(), expected);
  rig.runner->calls.clear();
  rig.tearDown();
  EXPECT_EQ(rig.runs(), QStringList{QStringLiteral("ip route del 10.202.0.2/32 via 10.201.0.2")});
}

// The real namespace check: in the host's own namespace nothing is started or run.
TEST(DesktopTunRouter, RefusesTheHostNamespaceForReal) {
  // Inside a separate namespace the real check would let the bring-up go on, so the test means
  // something only in the host's own.
  if (!inInitialNetworkNamespace()) GTEST_SKIP() << "not running in the host's namespace";
  RouterRig rig;
  // Filled by hand because make() would install the fake namespace answer. With that callback
  // unset, the router uses its own check.
  DesktopTunRouterDeps deps;
  deps.scheduler = &rig.sched;
  deps.platform = RoutePlatform::linux;
  // Must name a program, or the bring-up could end as binaryMissing and say nothing about the
  // namespace.
  deps.resolveProgram = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/usr/bin/tun2socks"); };
  deps.starter = rig.starter;
  deps.runner = rig.runner;
  DesktopTunRouter router(std::move(deps));
  auto probe = observe(router.bringUp(QStringLiteral("10.202.0.2")));
  rig.sched.advance(Millis(30000));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get(), TunBringUpResult::networkUnknown);
  EXPECT_TRUE(rig.starter->requests.empty());
  EXPECT_TRUE(rig.runner->calls.empty());
}
