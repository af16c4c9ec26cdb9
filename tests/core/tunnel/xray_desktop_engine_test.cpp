/*
 * Checks how the desktop Xray engine brings a connection up and takes it down again, mostly on
 * virtual time. A rig builds the engine over fakes for processes, port check, TUN router and
 * system proxy; a test sets the rig's fields, runs a connect, then reads back events, counters,
 * files and status. The path under test writes and tests a configuration file, starts the sidecar,
 * waits for its port, then carries traffic through the router or, failing that, the proxy. Waits
 * on the scheduler end when a test advances it, so fields must be set before the advance they
 * should affect. The statistics-query stop tests are the exception: they run a real child process
 * and need the Qt event loop and real time.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <signal.h>
#include <sys/stat.h>

#include "core/async/manual_scheduler.h"
#include "core/l10n/active_locale.h"
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "core/tunnel/engines/xray_tunnel_engine.h"
#include "core/tunnel/tunnel_engine_factory.h"
#include "core/tunnel/engines/linux_wg_quick_plugin.h"
#include "core/tunnel/xray_config.h"
#include "support/engine_contract.h"
#include "support/fake_process_runner.h"
#include "support/fake_process_starter.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing;

namespace {

const QString kProgram = QStringLiteral("/opt/tarnek/bin/xray");

// Stands in for the TUN router with a preset answer and an optional delay. It counts tear-downs,
// and a bring-up that was overtaken by one answers a failure, so a late success cannot reach the
// engine.
class FakeTunRouter final : public TunRouter {
 public:
  explicit FakeTunRouter(Scheduler& s) : sched(s) {}
  QCoro::Task<TunBringUpResult> bringUp(QString host) override {
    hosts << host;
    // Remembered before the wait, since a tear-down can run while this coroutine is suspended.
    // With a delay of 3000 ms and a tear-down at 1000 ms, the count goes from 0 to 1 and the
    // bring-up ends as `probeFailed`, whatever `result` holds.
    const int before = tearDowns;
    // A zero delay skips the suspension altogether, so the bring-up completes within the call and
    // a connect can finish in 1 ms of virtual time.
    if (delay.count() > 0) co_await sched.sleep(delay);
    // A real router torn down meanwhile undoes its steps and answers a failure.
    if (tearDowns != before) co_return TunBringUpResult::probeFailed;
    co_return result;
  }
  QCoro::Task<void> tearDown() override {
    ++tearDowns;
    co_return;
  }
  Scheduler& sched;
  // The default makes the engine fall back to the system proxy; tests that want full coverage must
  // set `up` themselves.
  TunBringUpResult result = TunBringUpResult::binaryMissing;
  Millis delay{0};
  QStringList hosts;
  int tearDowns = 0;
};

// A configuration the engine accepts. It is returned by value, so a test may spoil its copy
// without touching the others.
TunnelConfig xrayConfig() {
  TunnelConfig c;
  c.serverAddress = QStringLiteral("vpn.example.net");
  c.serverPort = 443;
  c.xray = XrayTunnelConfig{QStringLiteral("6f1c5a52-1d3e-4c4b-9a0e-2f7d7f3b9e11"), QStringLiteral("/tk"),
                            QStringLiteral("vpn.example.net")};
  return c;
}

// Wraps the text as the standard output of a successful run, so that a case built on it depends on
// the parsing alone.
ProcessResult statsOutput(const char* json) { return FakeProcessRunner::ok(QByteArray(json)); }

// The engine over fakes on virtual time; every side effect is recorded in `events` in order.
struct XrayRig {
  // `otherRunner`: runs the configuration test and the statistics query instead of `runner`.
  explicit XrayRig(std::shared_ptr<ProcessRunner> otherRunner = nullptr) {
    // The callbacks below capture `this`, so a rig has to stay where it was built; copying or
    // moving it would leave the engine calling into the old object.
    EXPECT_TRUE(dir.isValid());
    QDir().mkpath(tmp());
    QDir().mkpath(runtime());
    XrayDesktopEngineDeps deps;
    deps.scheduler = &sched;
    // Answers whatever `program` holds at the time of the call, so a test can reset it after the
    // rig is built to make the binary missing.
    deps.resolveProgram = [this]() -> QCoro::Task<std::optional<QString>> {
      ++resolves;
      std::optional<QString> copy = program;  // QCoro moves from an lvalue given to co_return
      co_return copy;
    };
    deps.starter = starter;
    deps.runner = otherRunner ? otherRunner : std::shared_ptr<ProcessRunner>(runner);
    // The event is recorded before the answer is given, so "proxy on" in `events` means the proxy
    // was asked for, not that it was switched on.
    deps.proxyOn = [this](QString host, int port) -> QCoro::Task<bool> {
      events << QStringLiteral("proxy on %1:%2").arg(host).arg(port);
      co_return proxyAnswer;
    };
    deps.proxyOff = [this]() -> QCoro::Task<void> {
      events << QStringLiteral("proxy off");
      co_return;
    };
    deps.bindToAppLife = [this](qint64 pid) {
      events << QStringLiteral("bind %1").arg(pid);
      return true;
    };
    deps.recordSidecar = [this](qint64 pid, QString path) -> QCoro::Task<void> {
      events << QStringLiteral("record %1 %2").arg(pid).arg(path);
      co_return;
    };
    deps.forgetSidecar = [this]() -> QCoro::Task<void> {
      events << QStringLiteral("forget");
      co_return;
    };
    // Answers at once and ignores the time limit; any waiting between checks is the engine's own.
    // The answer is true when the port is the SOCKS port, `sidecarListens` is set and the pid
    // belongs to the most recently started child, still running. An earlier sidecar therefore gets
    // false as soon as a newer one exists. `last()` is tested first because it is empty until
    // something has started.
    deps.portCheck = [this](quint16 port, qint64 pid, Millis) -> QCoro::Task<bool> {
      ++portChecks;
      co_return port == XrayDesktopEngine::kSocksPort && sidecarListens && starter->last() &&
          starter->last()->pid() == pid && starter->last()->isRunning();
    };
    deps.tunRouter = router;
    // Both folders lie inside the rig's own temporary directory, so leftovers from other runs
    // cannot show up in `configFolders()`.
    deps.temporaryFolder = [this] { return tmp(); };
    deps.logFolder = [this] { return runtime(); };
    engine = std::make_shared<XrayDesktopEngine>(std::move(deps));
  }
  ~XrayRig() {
    // The pointer can be empty here, because one statistics test drops the engine itself.
    if (engine) engine->dispose();
    // Gives clean-up that was left waiting on the scheduler a turn while the fakes it uses still
    // exist.
    sched.advance(Millis(1));
  }
  QString tmp() const { return dir.path() + QStringLiteral("/tmp"); }
  QString runtime() const { return dir.path() + QStringLiteral("/run"); }
  // Lists the per-connect folders still on disk. An empty list after a stop shows that the folder
  // went as well as the file in it.
  QStringList configFolders() const {
    return QDir(tmp()).entryList({QStringLiteral("tarnek_xray_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
  }

  // Runs a connect for `time` of virtual time.
  std::shared_ptr<TaskProbe<Result<void>>> connect(TunnelConfig c = xrayConfig(), Millis time = Millis(20000)) {
    // The probe is returned whether or not the task has finished, so callers check `done` before
    // `get()`. The default of 20 s is longer than the 10 s limit of the configuration test and the
    // 8 s port wait together.
    auto probe = observe(engine->connect(std::move(c)));
    sched.advance(time);
    return probe;
  }
  void disconnect() {
    auto probe = observe(engine->disconnect());
    // Ten seconds outlasts the 3 s that a stubborn sidecar is given before it is killed, so the
    // disconnect must have finished by the check below.
    sched.advance(Millis(10000));
    EXPECT_TRUE(probe->done);
  }

  // Declaration order matters: `starter` and `router` are constructed from `sched`, so it has to
  // come first. `engine` is declared last and is therefore released first, while the objects its
  // callbacks use are still alive.
  ManualScheduler sched;
  QTemporaryDir dir;
  std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
  std::shared_ptr<FakeProcessStarter> starter = std::make_shared<FakeProcessStarter>(sched);
  std::shared_ptr<FakeTunRouter> router = std::make_shared<FakeTunRouter>(sched);
  std::optional<QString> program = kProgram;
  // Decides whether the port check can succeed. It may be changed in the middle of a connect,
  // because it is read at each check.
  bool sidecarListens = true;
  bool proxyAnswer = true;
  int portChecks = 0;
  int resolves = 0;
  QStringList events;
  std::shared_ptr<XrayDesktopEngine> engine;
};

// ---- configuration test ------------------------------------------------------------------------

struct TestCase {
  const char* name;
  ProcessResult run;
  // Means that the engine goes on to start the sidecar, not that the program approved the file: a
  // test that timed out or never started counts as valid too.
  bool valid;
  const char* message;  // when not valid
};

// GoogleTest finds this by name lookup and prints the case name on a failure, instead of a dump of
// the object's bytes.
void PrintTo(const TestCase& c, std::ostream* os) { *os << c.name; }

// Fills both output streams, because the engine's message is built from standard output and
// standard error together.
ProcessResult failedRun(int code, QByteArray out, QByteArray err) {
  ProcessResult r = FakeProcessRunner::exit(code, std::move(err));
  r.standardOutput = std::move(out);
  return r;
}

ProcessResult timedOutRun() {
  ProcessResult r = FakeProcessRunner::exit(-1);
  r.timedOut = true;
  return r;
}

class ConfigTestOutcome : public ::testing::TestWithParam<TestCase> {};

TEST_P(ConfigTestOutcome, DecidesWhetherTheSidecarStarts) {
  const TestCase& c = GetParam();
  XrayRig rig;
  // Matches on the second argument, which leaves `api statsquery` calls to the runner's normal
  // answer. `value(1)` gives an empty string for a shorter list, where `at(1)` would be out of
  // range.
  rig.runner->rules.push_back({[](const ProcessRequest& r) { return r.arguments.value(1) == QLatin1String("-test"); },
                               c.run});
  auto probe = rig.connect();
  ASSERT_TRUE(probe->done);
  // The configuration test must be the first call. Later entries can be statistics queries, since
  // a successful connect stays up for the rest of the 20 s.
  const ProcessRequest& test = rig.runner->calls.at(0);
  EXPECT_EQ(test.program, kProgram);
  EXPECT_EQ(test.arguments.mid(0, 3), (QStringList{"run", "-test", "-config"}));
  EXPECT_EQ(test.timeLimit, Millis(10000));
  if (c.valid) {
    EXPECT_TRUE(probe->get().isSuccess()) << probe->get().error().toString().toStdString();
    ASSERT_EQ(rig.starter->requests.size(), 1u);
    // The sidecar must be given the very path that was tested, so the file it reads is the one
    // that was judged.
    EXPECT_EQ(rig.starter->requests[0].arguments, (QStringList{"run", "-config", test.arguments.value(3)}));
  } else {
    ASSERT_TRUE(probe->get().isFailure());
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_CONFIG_INVALID"));
    EXPECT_EQ(probe->get().error().message(), QString::fromUtf8(c.message));
    EXPECT_TRUE(rig.starter->requests.empty()) << "nothing started";
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::failed);
  }
}

// A rejection needs a program that ran to its end, failed and did not merely lack the command; the
// other outcomes let the sidecar start. The message is both outputs joined by a line feed and then
// trimmed: "  first\n" and "second  " give "first\n\nsecond". When nothing remains after trimming,
// as with "  \n", the fixed text is used.
INSTANTIATE_TEST_SUITE_P(
    XrayDesktopEngine, ConfigTestOutcome,
    ::testing::Values(
        TestCase{"exit 0", FakeProcessRunner::ok("Configuration OK."), true, ""},
        // A program without the test command cannot judge the file.
        TestCase{"flag not defined", failedRun(2, "", "flag provided but not defined: -test"), true, ""},
        TestCase{"unknown command", failedRun(1, "unknown command \"run\"", ""), true, ""},
        // "unknown" inside a real rejection is still a rejection.
        TestCase{"unknown config id", failedRun(23, "", "main: failed to read config > unknown config id: nope"), false,
                 "main: failed to read config > unknown config id: nope"},
        TestCase{"stdout and stderr joined", failedRun(23, "  first\n", "second  "), false, "first\n\nsecond"},
        TestCase{"empty output", failedRun(23, "", "  \n"), false, "Config Xray inválido."},
        TestCase{"not started", FakeProcessRunner::notStarted(), true, ""},
        TestCase{"timed out", timedOutRun(), true, ""}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in a parameter name, so "exit 0"
      // becomes "exit_0". Case names must still differ after this replacement.
      std::string n = info.param.name;
      for (char& ch : n) {
        // The cast matters because `isalnum` is undefined for negative values, which a plain
        // `char` can hold for non-ASCII text.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

// ---- statistics --------------------------------------------------------------------------------

struct StatsCase {
  const char* name;
  ProcessResult run;
  // Seen from the user's side: `in` is expected from the downlink counters and `out` from the
  // uplink counters.
  std::int64_t in;
  std::int64_t out;
};

void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

class StatsOutput : public ::testing::TestWithParam<StatsCase> {};

// Calls the parser directly, without a rig, as it depends on nothing but the process result.
TEST_P(StatsOutput, GivesDownlinkAsInAndUplinkAsOut) {
  const StatsCase& c = GetParam();
  const auto [down, up] = readStatsQuery(c.run);
  EXPECT_EQ(down, c.in);
  EXPECT_EQ(up, c.out);
}

// Counters are added up per direction over the inbounds. In "sums every inbound" the uplinks 10
// and 5 give 15 out, and the single downlink gives 7 in. In the non-numeric case "lots", a missing
// value and 1.5 add nothing and the entry without a name is passed over, which leaves 3 out.
// Output of a failed run is not counted even when it is well-formed JSON.
INSTANTIATE_TEST_SUITE_P(
    XrayDesktopEngine, StatsOutput,
    ::testing::Values(
        StatsCase{"number and text values",
                  statsOutput(R"({"stat":[{"name":"inbound>>>socks-in>>>traffic>>>uplink","value":10},)"
                              R"({"name":"inbound>>>socks-in>>>traffic>>>downlink","value":"20"}]})"),
                  20, 10},
        StatsCase{"sums every inbound",
                  statsOutput(R"({"stat":[{"name":"inbound>>>socks-in>>>traffic>>>uplink","value":"10"},)"
                              R"({"name":"inbound>>>http-in>>>traffic>>>uplink","value":"5"},)"
                              R"({"name":"inbound>>>http-in>>>traffic>>>downlink","value":"7"}]})"),
                  7, 15},
        StatsCase{"non-numeric and missing values add 0",
                  statsOutput(R"({"stat":[{"name":"inbound>>>socks-in>>>traffic>>>uplink","value":"lots"},)"
                              R"({"name":"inbound>>>socks-in>>>traffic>>>downlink"},)"
                              R"({"name":"inbound>>>http-in>>>traffic>>>downlink","value":1.5},)"
                              R"({"value":"99"},{"name":"inbound>>>http-in>>>traffic>>>uplink","value":"3"}]})"),
                  0, 3},
        // The API inbound counts the polls themselves.
        StatsCase{"api-in left out",
                  statsOutput(R"({"stat":[{"name":"inbound>>>api-in>>>traffic>>>uplink","value":"400"},)"
                              R"({"name":"inbound>>>api-in>>>traffic>>>downlink","value":"300"},)"
                              R"({"name":"inbound>>>socks-in>>>traffic>>>downlink","value":"8"}]})"),
                  8, 0},
        StatsCase{"no stat member", statsOutput(R"({})"), 0, 0},
        StatsCase{"non-zero exit", failedRun(255, R"({"stat":[{"name":"a>>>uplink","value":"10"}]})", "failed to dial"),
                  0, 0},
        StatsCase{"not JSON", statsOutput("stat: <\n  name: \"x>>>uplink\"\n  value: 5\n>"), 0, 0},
        StatsCase{"not an object", statsOutput("[1,2]"), 0, 0}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(XrayDesktopEngine, StatisticsPollEvery2sWhileConnected) {
  XrayRig rig;
  rig.runner->on(kProgram, QStringLiteral("api"),
                 statsOutput(R"({"stat":[{"name":"inbound>>>socks-in>>>traffic>>>uplink","value":10},)"
                             R"({"name":"inbound>>>socks-in>>>traffic>>>downlink","value":"20"}]})"));
  std::vector<ByteStats> seen;
  auto sub = rig.engine->statsStream().subscribe([&](const ByteStats& s) { seen.push_back(s); });
  // One millisecond is enough to connect over the fakes and well short of the first poll, so
  // `seen` is still empty here.
  auto probe = rig.connect(xrayConfig(), Millis(1));
  ASSERT_TRUE(probe->done && probe->get().isSuccess());
  // Four more seconds cover the polls at 2000 and 4000 ms, hence exactly two entries.
  rig.sched.advance(Millis(4000));
  ASSERT_EQ(seen.size(), 2u);
  // Downlink comes first, so the 20 precedes the 10. The duration counts from the start of the
  // connection and not from the previous poll, which is why the second entry says 4000 ms.
  EXPECT_EQ(seen[0], (ByteStats{20, 10, Millis(2000)}));
  EXPECT_EQ(seen[1].duration, Millis(4000));
  const auto& query = rig.runner->calls.back();
  // The query goes to the second of the two ports written into the configuration file, 10810; the
  // first, 10809, is the one the system proxy is pointed at.
  EXPECT_EQ(query.arguments, (QStringList{"api", "statsquery", "--server=127.0.0.1:10810"}));
  EXPECT_EQ(query.timeLimit, Millis(5000));
  rig.disconnect();
  // Long enough for three more polls if the timer had survived the disconnect.
  rig.sched.advance(Millis(6000));
  EXPECT_EQ(seen.size(), 2u) << "no statistics after disconnect";
}

// The configuration test passes at once; each statistics query is a real child that writes its
// id to `pidFile` and hangs (its limit is on real time, far beyond the test).
class HangingStatsRunner final : public ProcessRunner {
 public:
  explicit HangingStatsRunner(QString pidFile) : pidFile_(std::move(pidFile)) {}
  QCoro::Task<ProcessResult> run(ProcessRequest request) override {
    if (request.arguments.value(0) != QLatin1String("api")) co_return FakeProcessRunner::ok("Configuration OK.");
    request.program = QStringLiteral("/bin/sh");
    // The shell writes its own id and then `exec` replaces it with `sleep` under the same id.
    // Without `exec`, the recorded id would be the shell's, and ending the shell could leave
    // `sleep` running unnoticed.
    request.arguments = {QStringLiteral("-c"), QStringLiteral("echo $$ > '%1'; exec sleep 30").arg(pidFile_)};
    request.timeLimit = Millis(60000);
    // Goes back down only when the awaited run returns and this coroutine resumes, so a value of 1
    // after a stop would reveal a coroutine left suspended.
    ++inFlight;
    ProcessResult result = co_await real_.run(std::move(request));
    --inFlight;
    ended.push_back(result);
    co_return result;
  }
  int inFlight = 0;
  std::vector<ProcessResult> ended;

 private:
  QtProcessRunner real_;
  QString pidFile_;
};

// The ways an engine can be stopped: `drop` releases the rig's pointer without calling `dispose()`
// first, and the other two call the method of that name.
enum class StopKind { drop, dispose, disconnect };

void PrintTo(StopKind k, std::ostream* os) {
  *os << (k == StopKind::drop ? "drop" : k == StopKind::dispose ? "dispose" : "disconnect");
}

class StatsQueryAtStop : public ::testing::TestWithParam<StopKind> {};

// A stop while a statistics query runs ends it: no child left, no coroutine left suspended, and
// nothing published from it.
TEST_P(StatsQueryAtStop, EndsTheQueryInFlight) {
  QTemporaryDir pids;
  ASSERT_TRUE(pids.isValid());
  const QString pidFile = pids.filePath(QStringLiteral("query"));
  auto runner = std::make_shared<HangingStatsRunner>(pidFile);
  XrayRig rig(runner);
  std::vector<ByteStats> seen;
  auto sub = rig.engine->statsStream().subscribe([&](const ByteStats& s) { seen.push_back(s); });
  auto probe = rig.connect(xrayConfig(), Millis(1));
  ASSERT_TRUE(probe->done && probe->get().isSuccess());
  // Virtual time triggers the first poll, but the child it starts lives in real time and has to be
  // waited for separately below.
  rig.sched.advance(Millis(2000));
  ASSERT_EQ(runner->inFlight, 1);

  qint64 pid = 0;
  // A real-time limit, because advancing the scheduler does not help an operating system process
  // to start.
  QDeadlineTimer deadline(5000);
  while (pid <= 0 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QFile f(pidFile);
    // The redirection creates the file before the id is written, so it can be read while still
    // empty. That converts to 0 and the loop goes round again.
    if (f.open(QIODevice::ReadOnly)) pid = f.readAll().trimmed().toLongLong();
  }
  ASSERT_GT(pid, 0) << "the query never started";

  switch (GetParam()) {
    case StopKind::drop:
      // The subscription is released before the engine whose stream it listens to.
      sub.reset();
      rig.engine.reset();
      break;
    case StopKind::dispose:
      rig.engine->dispose();
      break;
    case StopKind::disconnect:
      rig.disconnect();
      break;
  }
  // Completed at once, without another loop turn.
  EXPECT_EQ(runner->inFlight, 0);
  ASSERT_EQ(runner->ended.size(), 1u);
  EXPECT_TRUE(runner->ended[0].cancelled);
  // Signal 0 delivers nothing and just asks whether the process exists. An ended child that was
  // not reaped still exists and would give 0, so a non-zero answer needs both the end and the
  // reaping.
  EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the query's child is still there (reaped: no zombie)";
  // Enough for five more polls, so a timer that outlived the stop would show up as another ended
  // or running query.
  rig.sched.advance(Millis(10000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(runner->ended.size(), 1u) << "no query after the stop";
}

INSTANTIATE_TEST_SUITE_P(XrayDesktopEngine, StatsQueryAtStop,
                         ::testing::Values(StopKind::drop, StopKind::dispose, StopKind::disconnect),
                         [](const auto& info) {
                           return std::string(info.param == StopKind::drop      ? "drop"
                                              : info.param == StopKind::dispose ? "dispose"
                                                                                : "disconnect");
                         });

// ---- connect ----------------------------------------------------------------------------------

TEST(XrayDesktopEngine, MissingPartsFailBeforeAnythingStarts) {
  {
    XrayRig rig;
    TunnelConfig c = xrayConfig();
    // Leaves server address and port valid, so the missing Xray section is the one possible cause
    // of the failure.
    c.xray.reset();
    auto probe = rig.connect(c);
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_CONFIG_MISSING"));
    EXPECT_EQ(probe->get().error().message(), XrayDesktopEngine::configMissingMessage());
  }
  {
    XrayRig rig;
    rig.program.reset();
    auto probe = rig.connect();
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_BINARY_MISSING"));
    EXPECT_EQ(probe->get().error().message(), XrayDesktopEngine::binaryMissingMessage());
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::failed);
  }
  // Outside texts that could change what the file says are refused, never written.
  for (auto spoil : std::vector<std::function<void(TunnelConfig&)>>{
           [](TunnelConfig& c) { c.serverAddress = QStringLiteral("vpn.example.net\n\"x"); },
           [](TunnelConfig& c) { c.serverAddress = QStringLiteral("not a host"); },
           [](TunnelConfig& c) { c.serverPort = 70000; },
           [](TunnelConfig& c) { c.xray->uuid += QChar(0); },
           [](TunnelConfig& c) { c.xray->path += u'\r'; }}) {
    // A new rig for each spoiled text, so the checks for no calls and no folders cannot be
    // affected by the case before.
    XrayRig rig;
    TunnelConfig c = xrayConfig();
    spoil(c);
    auto probe = rig.connect(c);
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_CONFIG_INVALID"));
    // The refusal has to come before the program is run and before a folder is created, which is
    // why both are checked and not the error code alone.
    EXPECT_TRUE(rig.runner->calls.empty());
    EXPECT_TRUE(rig.configFolders().isEmpty());
  }
}

TEST(XrayDesktopEngine, ConnectsInOrderWithAnOwnerOnlyFileAndCleansUp) {
  XrayRig rig;
  auto probe = rig.connect(xrayConfig(), Millis(1));
  ASSERT_TRUE(probe->done);
  ASSERT_TRUE(probe->get().isSuccess()) << probe->get().error().toString().toStdString();
  EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::connected);
  EXPECT_EQ(rig.engine->coverage(), TunnelCoverage::systemProxyOnly);
  // The order is the point: the sidecar is bound and recorded before system traffic is sent to it,
  // so it is already on record if the application ends during the next step. 4001 is the id the
  // fake starter gives its first child.
  EXPECT_EQ(rig.events, (QStringList{"bind 4001", "record 4001 " + kProgram, "proxy on 127.0.0.1:10809"}));
  // The router is asked even though the connection ends up on the proxy; its default answer is
  // what leads there.
  EXPECT_EQ(rig.router->hosts, QStringList{"vpn.example.net"});

  const QString file = rig.engine->configFile();
  const QFileInfo folder(QFileInfo(file).absolutePath());
  EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("config.json"));
  EXPECT_TRUE(folder.fileName().startsWith(QLatin1String("tarnek_xray_")));
  EXPECT_EQ(folder.absolutePath(), QFileInfo(rig.tmp()).absoluteFilePath());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  // The mask keeps just the permission bits, as `st_mode` also carries the file type. The file
  // holds the VLESS id, so neither group nor others may read it; the folder check below demands
  // the same with 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(folder.absoluteFilePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const TunnelConfig c = xrayConfig();
  // Compares the complete text, so anything the engine added to or changed in the builder's output
  // would fail here.
  EXPECT_EQ(f.readAll().toStdString(),
            XrayConfigBuilder::fileText(XrayConfigBuilder::buildClientConfig(
                c.serverAddress, c.serverPort, c.xray->sni, c.xray->uuid, c.xray->path, {10809, 10810})));

  // Emptied so that the list checked below holds the disconnect's events alone.
  rig.events.clear();
  rig.disconnect();
  EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::disconnected);
  // The proxy goes off before the sidecar's record is dropped, so the record lasts as long as the
  // system still points at the sidecar.
  EXPECT_EQ(rig.events, (QStringList{"proxy off", "forget"}));
  EXPECT_EQ(rig.starter->last()->terminations, 1);
  EXPECT_EQ(rig.starter->last()->kills, 0);
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_TRUE(rig.configFolders().isEmpty()) << "the empty folder goes too";
}

struct RouteCase {
  // What the router answers; `coverage` is what the engine must then report while connected.
  TunBringUpResult result;
  TunnelCoverage coverage;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << "router result " << static_cast<int>(c.result); }

class RouterOutcome : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouterOutcome, SelectsFullTunnelOrTheProxy) {
  XrayRig rig;
  rig.router->result = GetParam().result;
  auto probe = rig.connect(xrayConfig(), Millis(1));
  ASSERT_TRUE(probe->done && probe->get().isSuccess());
  EXPECT_EQ(rig.engine->coverage(), GetParam().coverage);
  // The static form takes a `TunnelEngine` reference and must agree with the engine's own answer.
  EXPECT_EQ(XrayDesktopEngine::coverageOf(*rig.engine), GetParam().coverage);
  const bool proxied = rig.events.contains(QStringLiteral("proxy on 127.0.0.1:10809"));
  EXPECT_EQ(proxied, GetParam().coverage == TunnelCoverage::systemProxyOnly);
  rig.disconnect();
  // A bring-up that failed is not torn down by the engine, so the count stays 0 for results other
  // than `up`.
  EXPECT_EQ(rig.router->tearDowns, GetParam().result == TunBringUpResult::up ? 1 : 0);
  // Coverage returns to its starting value after a disconnect, so a full tunnel does not linger in
  // what the engine reports.
  EXPECT_EQ(rig.engine->coverage(), TunnelCoverage::systemProxyOnly);
}

INSTANTIATE_TEST_SUITE_P(XrayDesktopEngine, RouterOutcome,
                         ::testing::Values(RouteCase{TunBringUpResult::up, TunnelCoverage::full},
                                           RouteCase{TunBringUpResult::binaryMissing, TunnelCoverage::systemProxyOnly},
                                           RouteCase{TunBringUpResult::networkUnknown, TunnelCoverage::systemProxyOnly},
                                           RouteCase{TunBringUpResult::processFailed, TunnelCoverage::systemProxyOnly},
                                           RouteCase{TunBringUpResult::routeFailed, TunnelCoverage::systemProxyOnly},
                                           RouteCase{TunBringUpResult::probeFailed, TunnelCoverage::systemProxyOnly}));

TEST(XrayDesktopEngine, FullTunnelNeedsNoProxyAndNoCoverageIsNoConnection) {
  {
    // The TUN router carries everything: a proxy that would fail is never asked.
    XrayRig rig;
    rig.router->result = TunBringUpResult::up;
    rig.proxyAnswer = false;
    auto probe = rig.connect(xrayConfig(), Millis(1));
    ASSERT_TRUE(probe->done && probe->get().isSuccess());
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::connected);
    EXPECT_EQ(rig.engine->coverage(), TunnelCoverage::full);
  }
  for (const QString& lang : QStringList{QStringLiteral("es"), QStringLiteral("en")}) {
    ActiveLocale::instance().setLanguage(lang);
    XrayRig rig;
    // The router's default answer already rules out full coverage, so refusing the proxy too
    // leaves no way to carry traffic. The sidecar is running by then and has to be stopped again.
    rig.proxyAnswer = false;
    auto probe = rig.connect(xrayConfig(), Millis(10000));
    ASSERT_TRUE(probe->done);
    ASSERT_TRUE(probe->get().isFailure());
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_START_FAILED"));
    EXPECT_TRUE(probe->get().error().message().contains(lang == QLatin1String("en") ? QStringLiteral("No route for traffic")
                                                                                   : QStringLiteral("No hay ruta para el tráfico")))
        << probe->get().error().message().toStdString();
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::failed);
    EXPECT_EQ(rig.starter->last()->terminations, 1);
    EXPECT_TRUE(rig.events.contains(QStringLiteral("forget")));
    EXPECT_FALSE(rig.events.contains(QStringLiteral("proxy off"))) << "the proxy was never on";
    EXPECT_TRUE(rig.configFolders().isEmpty());
  }
  // The locale object is shared by the whole process, so the loop's last value, "en", would carry
  // over into tests that run later.
  ActiveLocale::instance().setLanguage(QStringLiteral("es"));
}

TEST(XrayDesktopEngine, SidecarOutputKeepsFirst200AndFailureCarriesItsLast15) {
  XrayRig rig;
  QStringList lines;
  for (int i = 1; i <= 250; ++i) lines << QStringLiteral("line %1").arg(i);
  // Without this the port check would succeed at once and the connect could finish before the
  // sidecar's output mattered.
  rig.sidecarListens = false;
  rig.starter->onStart = [&](FakeRunningProcess& p) {
    p.printAfter(Millis(1), QStringList{QStringLiteral("   ")} + lines);
    p.endAfter(Millis(2), 23);
  };
  auto probe = rig.connect(xrayConfig(), Millis(1000));
  ASSERT_TRUE(probe->done) << "a sidecar that exits does not hold the connect for 8 s";
  ASSERT_TRUE(probe->get().isFailure());
  EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_START_FAILED"));
  EXPECT_EQ(probe->get().error().message(),
            XrayDesktopEngine::startFailedMessage() + QStringLiteral("\n--- xray ---\n") + lines.mid(185, 15).join(u'\n'));
  EXPECT_EQ(rig.engine->outputLines(), lines.mid(0, 200));
  QFile log(rig.runtime() + QStringLiteral("/tarnek_xray.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QStringList logged = QString::fromUtf8(log.readAll()).split(u'\n');
  ASSERT_EQ(logged.size(), 202);  // time stamp, 200 lines, and the final line feed
  EXPECT_TRUE(QDateTime::fromString(logged[0], Qt::ISODateWithMs).isValid()) << logged[0].toStdString();
  EXPECT_EQ(logged.mid(1, 200), lines.mid(0, 200));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(log.fileName()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::failed);
  EXPECT_TRUE(rig.configFolders().isEmpty());
}

TEST(XrayDesktopEngine, DiagnosticLogIsNeverFollowedThroughALink) {
  XrayRig rig;
  const QString target = rig.dir.path() + QStringLiteral("/elsewhere");
  // The link points at a file that does not exist. Opening the log for writing through it would
  // create that file, so its absence at the end proves the link was not followed.
  ASSERT_TRUE(QFile::link(target, rig.runtime() + QStringLiteral("/tarnek_xray.log")));
  rig.sidecarListens = false;
  rig.starter->onStart = [](FakeRunningProcess& p) {
    p.printAfter(Millis(1), {QStringLiteral("boom")});
    p.endAfter(Millis(2), 1);
  };
  auto probe = rig.connect(xrayConfig(), Millis(1000));
  ASSERT_TRUE(probe->done);
  // The output still reaches the error message, so reporting a failure does not depend on the log
  // being written.
  EXPECT_TRUE(probe->get().error().message().endsWith(QStringLiteral("--- xray ---\nboom")));
  EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(XrayDesktopEngine, PortWaitEndsAtTheDeadlineOrWhenTheSidecarExits) {
  {
    // The port never opens: 8 s, then the sidecar is stopped and the file removed.
    XrayRig rig;
    rig.sidecarListens = false;
    // Stops 100 ms short of the 8 s limit, and the 500 ms added below pass it.
    auto probe = rig.connect(xrayConfig(), Millis(7900));
    EXPECT_FALSE(probe->done);
    rig.sched.advance(Millis(500));
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_START_FAILED"));
    EXPECT_EQ(probe->get().error().message(), XrayDesktopEngine::startFailedMessage()) << "no output, no section";
    // Twenty checks in 8 s means one every 400 ms or faster, which shows that the port is polled
    // repeatedly and not tried once.
    EXPECT_GE(rig.portChecks, 20);
    EXPECT_EQ(rig.starter->last()->terminations, 1);
    EXPECT_TRUE(rig.configFolders().isEmpty());
  }
  {
    // Somebody else answers on 10808 while our sidecar fails to listen and exits 300 ms later.
    XrayRig rig;
    rig.sidecarListens = false;  // the port opens, but not to the sidecar
    rig.starter->onStart = [](FakeRunningProcess& p) {
      p.printAfter(Millis(250), {QStringLiteral("failed to listen TCP on 10808 > address already in use")});
      p.endAfter(Millis(300), 255);
    };
    // The exit at 300 ms must end the wait: 600 ms is far below the 8 s limit, so a connect that
    // watched the port alone would still be pending.
    auto probe = rig.connect(xrayConfig(), Millis(600));
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_START_FAILED"));
    EXPECT_TRUE(probe->get().error().message().endsWith(QStringLiteral("address already in use")));
    EXPECT_FALSE(rig.events.contains(QStringLiteral("proxy on 127.0.0.1:10809"))) << "no traffic to a foreign port";
  }
  {
    // The sidecar exits right as its port opens: not a connection.
    XrayRig rig;
    // `sidecarListens` keeps its default of true, so the exit after 1 ms is all that can fail this
    // connect.
    rig.starter->onStart = [](FakeRunningProcess& p) { p.endAfter(Millis(1), 1); };
    auto probe = rig.connect(xrayConfig(), Millis(1000));
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_START_FAILED"));
  }
}

TEST(XrayDesktopEngine, StopKillsASidecarThatIgnoresTerminateAfter3s) {
  XrayRig rig;
  auto probe = rig.connect(xrayConfig(), Millis(1));
  ASSERT_TRUE(probe->done && probe->get().isSuccess());
  auto sidecar = rig.starter->last();
  // Set after the connect, so the child starts normally and resists only when it is asked to stop.
  sidecar->ignoresTerminate = true;
  auto down = observe(rig.engine->disconnect());
  // The two advances bracket the limit: at 2990 ms the child has been asked but not killed, and at
  // 3090 ms it must be gone. `rig.disconnect()` would jump past both moments.
  rig.sched.advance(Millis(2990));
  EXPECT_FALSE(down->done);
  EXPECT_EQ(sidecar->kills, 0);
  rig.sched.advance(Millis(100));
  EXPECT_TRUE(down->done);
  EXPECT_EQ(sidecar->kills, 1);
  EXPECT_FALSE(sidecar->isRunning());
}

TEST(XrayDesktopEngine, ConnectWhileConnectedRemovesTheEarlierSidecarRoutesAndProxyFirst) {
  XrayRig rig;
  rig.router->result = TunBringUpResult::up;
  ASSERT_TRUE(rig.connect(xrayConfig(), Millis(1))->get().isSuccess());
  const QString firstFile = rig.engine->configFile();
  auto first = rig.starter->last();
  // The two connects use different routes on purpose: the first has full coverage and the second
  // falls back to the proxy, so a `full` left over from the first would show at the end.
  rig.router->result = TunBringUpResult::binaryMissing;
  rig.events.clear();
  // Both variables start with values the checks below reject, so the test also fails if the second
  // sidecar is never started.
  int tearDownsAtSecondStart = -1;
  bool firstRunningAtSecondStart = true;
  // Takes its readings at the moment the second sidecar starts; looking after the connect could
  // not tell whether the earlier one was removed before or after that.
  rig.starter->onStart = [&](FakeRunningProcess&) {
    tearDownsAtSecondStart = rig.router->tearDowns;
    firstRunningAtSecondStart = first->isRunning();
  };
  auto second = rig.connect(xrayConfig(), Millis(1));
  ASSERT_TRUE(second->done);
  ASSERT_TRUE(second->get().isSuccess()) << second->get().error().toString().toStdString();
  EXPECT_EQ(tearDownsAtSecondStart, 1);
  EXPECT_FALSE(firstRunningAtSecondStart);
  EXPECT_FALSE(QFileInfo::exists(firstFile));
  // The first connection had routes and no proxy, so its removal begins with "forget" and not with
  // "proxy off".
  EXPECT_EQ(rig.events.first(), QStringLiteral("forget"));
  EXPECT_EQ(rig.engine->coverage(), TunnelCoverage::systemProxyOnly);
  // The remaining folder belongs to the second connect.
  EXPECT_EQ(rig.configFolders().size(), 1);
}

TEST(XrayDesktopEngine, SupersededConnectUndoesOnlyWhatItStartedAndAnswersQuietly) {
  {
    // Given up during the port wait: the disconnect stops the sidecar; the old connect never
    // reports connected or failed.
    XrayRig rig;
    rig.sidecarListens = false;
    // Subscribed before the connect, so that `connecting` is recorded as well.
    StatusRecorder rec(rig.engine->statusStream());
    auto probe = rig.connect(xrayConfig(), Millis(1000));
    ASSERT_FALSE(probe->done);
    rig.disconnect();
    rig.sched.advance(Millis(10000));
    ASSERT_TRUE(probe->done);
    // The caller of the abandoned connect still gets a failure as its answer; just the status
    // stream stays quiet about it.
    EXPECT_TRUE(probe->get().isFailure());
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::disconnected);
    EXPECT_EQ(rec.statuses, (std::vector<TunnelStatus>{TunnelStatus::connecting, TunnelStatus::disconnecting,
                                                       TunnelStatus::disconnected}));
    EXPECT_FALSE(rig.starter->last()->isRunning());
    EXPECT_TRUE(rig.configFolders().isEmpty());
  }
  {
    // Given up while the TUN router comes up: the router is told at once, its routes are undone,
    // nothing is left on.
    XrayRig rig;
    rig.router->result = TunBringUpResult::up;
    rig.router->delay = Millis(3000);
    // Stops a third of the way into the router's 3000 ms, so the disconnect below arrives while
    // the bring-up is suspended.
    auto probe = rig.connect(xrayConfig(), Millis(1000));
    ASSERT_FALSE(probe->done);
    // Started by hand because `rig.disconnect()` would advance 10 s, and the tear-down has to be
    // seen within 1 ms.
    auto down = observe(rig.engine->disconnect());
    rig.sched.advance(Millis(1));
    EXPECT_EQ(rig.router->tearDowns, 1) << "the bring-up still running is stopped, not waited for";
    rig.sched.advance(Millis(10000));
    EXPECT_TRUE(down->done);
    rig.sched.advance(Millis(5000));
    ASSERT_TRUE(probe->done);
    EXPECT_TRUE(probe->get().isFailure());
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::disconnected);
    // Still 1 after the late bring-up has answered its failure: the old connect must not tear down
    // a second time.
    EXPECT_EQ(rig.router->tearDowns, 1);
    EXPECT_FALSE(rig.events.contains(QStringLiteral("proxy on 127.0.0.1:10809")));
    EXPECT_EQ(rig.engine->coverage(), TunnelCoverage::systemProxyOnly);
  }
  {
    // A newer connect takes over during the port wait: the old one leaves the new sidecar alone.
    XrayRig rig;
    rig.sidecarListens = false;
    auto old = rig.connect(xrayConfig(), Millis(500));
    // No virtual time passes before the next connect, so the old one cannot use the open port.
    // Once the second sidecar has started, the port check accepts that child's pid alone.
    rig.sidecarListens = true;
    auto fresh = rig.connect(xrayConfig(), Millis(2000));
    ASSERT_TRUE(old->done && fresh->done);
    EXPECT_TRUE(old->get().isFailure());
    EXPECT_TRUE(fresh->get().isSuccess());
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::connected);
    // Index 0 is the old sidecar and index 1 the new one. Checking both separates an old connect
    // that cleans up after itself from one that stops whichever sidecar is current.
    ASSERT_EQ(rig.starter->children.size(), 2u);
    EXPECT_FALSE(rig.starter->children[0]->isRunning());
    EXPECT_TRUE(rig.starter->children[1]->isRunning());
    EXPECT_TRUE(QFileInfo::exists(rig.engine->configFile()));
  }
}

TEST(XrayDesktopEngine, StartFailureAndDisposeLeaveNothingBehind) {
  {
    XrayRig rig;
    // The process fails to start at all, which has its own code, `XRAY_ERROR`; `XRAY_START_FAILED`
    // is for a sidecar that started but did not lead to a connection.
    rig.starter->failNext = true;
    auto probe = rig.connect();
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().error().code(), QStringLiteral("XRAY_ERROR"));
    EXPECT_EQ(rig.engine->currentStatus(), TunnelStatus::failed);
    EXPECT_TRUE(rig.configFolders().isEmpty());
  }
  {
    XrayRig rig;
    rig.router->result = TunBringUpResult::up;
    ASSERT_TRUE(rig.connect(xrayConfig(), Millis(1))->get().isSuccess());
    auto sidecar = rig.starter->last();
    rig.engine->dispose();
    // `dispose()` is not awaited, so this gives the rest of the clean-up a turn. One millisecond
    // also shows that it does not wait for the 3 s kill limit.
    rig.sched.advance(Millis(1));
    EXPECT_EQ(sidecar->terminations, 1);
    EXPECT_EQ(rig.router->tearDowns, 1);
    EXPECT_TRUE(rig.configFolders().isEmpty()) << "the VLESS id does not outlive the engine";
  }
}

// ---- contract and wiring -----------------------------------------------------------------------

class ContractHarness final : public EngineContractHarness {
 public:
  std::shared_ptr<TunnelEngine> engine() override { return rig.engine; }
  ManualScheduler& scheduler() override { return rig.sched; }
  TunnelConfig config() override { return xrayConfig(); }
  void arrangeConnectSucceeds() override { rig.sidecarListens = true; }
  // Fails by way of the port wait, so the contract tests have to advance past 8 s of virtual time
  // to see the result.
  void arrangeConnectFails() override { rig.sidecarListens = false; }
  void arrangeConnectThrows() override { rig.starter->failNext = true; }
  void arrangeDisconnectThrows() override {
    // Needs a sidecar that has already started, because `last()` is empty before that. The
    // disconnect then has to go through the 3 s wait and the kill.
    rig.starter->last()->ignoresTerminate = true;
  }
  XrayRig rig;
};

}  // namespace

// The lambda builds a new harness on each call, and with it a new rig, scheduler and engine, so no
// state passes from one harness to the next.
TARNEK_ENGINE_CONTRACT(XrayDesktopEngine, [] { return std::make_unique<ContractHarness>(); })

TEST(XrayDesktopEngineWiring, HostNamespaceFallsBackToTheChannelEngine) {
  // The expectations below hold in the host's network namespace, so the test is skipped in a
  // separate one instead of failing there.
  if (!inInitialNetworkNamespace()) GTEST_SKIP() << "runs in the host's network namespace only";
  const TunnelPlatform platform = TunnelPlatform::system();
  ASSERT_TRUE(platform.makeXrayDesktopEngine);
  // The maker is present but throws when called here. The factory has to absorb that and hand out
  // the channel engine, which the cast below confirms.
  EXPECT_ANY_THROW(platform.makeXrayDesktopEngine());
  auto engine = TunnelEngineFactory::engineForProtocol(VpnProtocol::websocket, platform);
  EXPECT_NE(dynamic_cast<XrayTunnelEngine*>(engine.get()), nullptr);
  // An engine of another type counts as full coverage, unlike a desktop engine that is not
  // connected, which reports `systemProxyOnly`.
  EXPECT_EQ(XrayDesktopEngine::coverageOf(*engine), TunnelCoverage::full);
  engine->dispose();
}
